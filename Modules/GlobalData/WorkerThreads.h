// Starts the plug-in's worker threads and keeps track of them, so that none can
// still be running plug-in code once the host unloads the binary: the process-wide
// registry joins every thread when the library's statics are destroyed.
#pragma once

#include <functional>

namespace WorkerThreads
{
// Runs body on a new thread. False when the thread could not be started.
bool start(std::function<void()> body);
// Number of started threads that have not finished yet.
int running();
} // namespace WorkerThreads
