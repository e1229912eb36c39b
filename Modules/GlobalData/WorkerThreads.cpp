#include "WorkerThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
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
        for (auto& worker : all)
            if (worker.thread.joinable())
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

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

namespace WorkerThreads
{
bool start(std::function<void()> body)
{
    return registry().start(std::move(body));
}

int running()
{
    return registry().running();
}
} // namespace WorkerThreads
