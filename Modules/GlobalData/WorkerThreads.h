// Starts the plug-in's worker threads and keeps track of them, so that none can still be
// running plug-in code once the host unloads the binary. The registry belongs to the live
// instances: the first one creates it, the last one joins whatever still runs. Workers end
// promptly once their instance asks them to exit, so that join is short; nothing is joined
// during static destruction or library unload.
#pragma once

#include <functional>
#include <memory>

namespace WorkerThreads
{
class Registry;

// Held by every live plug-in instance (and by a test process) for its whole life.
class Owner
{
public:
    Owner();
    ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

private:
    std::shared_ptr<Registry> registry;
};

// Runs body on a new thread. False when the thread could not be started or no Owner is alive.
bool start(std::function<void()> body);
// Number of started threads that have not finished yet.
int running();
} // namespace WorkerThreads
