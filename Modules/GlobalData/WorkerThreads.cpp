#include "WorkerThreads.h"

#include <atomic>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace WorkerThreads
{
class Registry
{
public:
    ~Registry()
    {
        std::list<Worker> all;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            all.swap(workers);
        }
        // A worker that held the last reference cannot join itself; it is on its way out.
        for (auto& worker : all)
            if (worker.thread.get_id() == std::this_thread::get_id())
                worker.thread.detach();
            else if (worker.thread.joinable())
                worker.thread.join();
    }

    bool start(std::function<void()> body)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try
        {
            workers.push_back({std::thread([body = std::move(body), done] {
                                   body();
                                   *done = true;
                               }),
                               done});
        }
        catch (const std::system_error&)
        {
            return false;
        }
        return true;
    }

    int running()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reapFinished();
        return static_cast<int>(workers.size());
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapFinished()
    {
        for (auto it = workers.begin(); it != workers.end();)
        {
            if (*it->done)
            {
                it->thread.join();
                it = workers.erase(it);
            }
            else
                ++it;
        }
    }

    std::mutex mutex;
    std::list<Worker> workers;
};

namespace
{
// Never destroyed, so nothing here runs during static destruction; the registry it points
// at lives exactly as long as some Owner does.
struct Current
{
    std::mutex mutex;
    std::weak_ptr<Registry> registry;
};

Current& current()
{
    static auto* instance = new Current;
    return *instance;
}

std::shared_ptr<Registry> currentRegistry()
{
    auto& c = current();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return c.registry.lock();
}
} // namespace

Owner::Owner()
{
    auto& c = current();
    const std::lock_guard<std::mutex> lock(c.mutex);
    registry = c.registry.lock();
    if (registry == nullptr)
    {
        registry = std::make_shared<Registry>();
        c.registry = registry;
    }
}

Owner::~Owner()
{
    // The last owner's reference goes here: its registry joins the remaining workers
    // outside the lock, so a worker that starts another meanwhile cannot deadlock.
    std::shared_ptr<Registry> released;
    {
        auto& c = current();
        const std::lock_guard<std::mutex> lock(c.mutex);
        released = std::move(registry);
    }
}

bool start(std::function<void()> body)
{
    const auto registry = currentRegistry();
    return registry != nullptr && registry->start(std::move(body));
}

int running()
{
    const auto registry = currentRegistry();
    return registry == nullptr ? 0 : registry->running();
}
} // namespace WorkerThreads
