#!/bin/bash
# Ardour as a third-party host: its VST3 scanner must find the plug-in, and a Lua
# session with the dummy backend adds it, names its parameters, sets one, saves,
# reloads and reads it back. Run inside a loopback-only namespace.
#   ardour-session.sh <Vellacor.vst3 bundle>
set -euo pipefail
bundle=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vellacor-ardour-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour's session only trusts a cache entry that is newer than the module, while the
# scanner stamps the entry with the module's own time: age the module, refresh the entry.
find "$HOME/.vst3" -name '*.so' -exec touch -d "@$(($(date +%s) - 60))" {} +

scan=$(LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v -f "$HOME/.vst3/Vellacor.vst3" 2>&1)
echo "$scan"
grep -q "Found Plugin: Vellacor" <<<"$scan"
find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' -exec touch {} +

export SESSION_DIR=$work/session
out=$(ardour7-lua "$here/ardour-create.lua" 2>&1) || true
echo "$out"
grep -q "^CREATED" <<<"$out"
out=$(ardour7-lua "$here/ardour-reload.lua" 2>&1) || true
echo "$out"
grep -q "^RELOADED" <<<"$out"
echo PASS
