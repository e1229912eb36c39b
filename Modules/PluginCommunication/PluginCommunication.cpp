#include "PluginCommunication.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "../GlobalData/Clock.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/WorkerThreads.h"
#include "../GlobalData/WriteLog.h"
#include "../LoadAndSafe/SafeAndLoad.h"
#include "../TCPIP/TCPIP.h"

namespace
{
// The process-wide tables have internal linkage: each loaded plug-in file keeps its own.
constexpr int tableSize = PluginCommunication::lastSlot + 1;
constexpr int masterMailbox = 1;

// A mailbox word holds the code and the writer's slot together, so a reader never pairs a
// code with the sender of another message; 0 is an empty mailbox.
std::array<std::atomic<int>, tableSize> pluginMailbox{};

std::mutex registryMutex; // guards slot allocation and the master role
std::atomic<int> pluginCount{0};
std::atomic<int> masterSlot{0};
std::array<std::atomic<bool>, tableSize> slotInUse{};

std::mutex sharedMutex; // guards every string table below and their counts
std::array<std::string, tableSize> sharedMenuIps;
int sharedMenuCount = 0;
std::array<std::string, tableSize> sharedIps;
int sharedListCount = 0;
int sharedListOwner = 0; // the slot that sharedIps was prepared for, until it has taken it
std::string selectedIp;
std::array<std::string, tableSize> slotIps; // the unit each slot took, for whoever is master
int slotIpsVersion = 0;

// Wakes the waiting threads of every instance when a mailbox changes or an instance goes;
// the generation tells a waiter that something happened since it last looked. Never destroyed:
// a worker on its way out may still wake the others while the process exits.
struct Wake
{
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;
};

Wake& wake()
{
    static auto* instance = new Wake;
    return *instance;
}

void wakeWaiters()
{
    {
        const std::lock_guard<std::mutex> lock(wake().mutex);
        ++wake().generation;
    }
    wake().changed.notify_all();
}

std::mutex postMutex; // keeps the observer's order equal to the order of the writes
PluginCommunication::MessageObserver messageObserver;

int packMessage(int code, int sender)
{
    return sender << 8 | code;
}

int codeOf(int word)
{
    return word & 0xff;
}

int senderOf(int word)
{
    return word >> 8;
}

bool validSlot(int slot)
{
    return slot >= 1 && slot <= PluginCommunication::lastSlot;
}

std::atomic<int>& mailbox(int slot)
{
    return pluginMailbox[static_cast<size_t>(slot)];
}

// Writes the message only into an empty mailbox: false when it holds one already.
bool post(int code, int sender, int target)
{
    const std::lock_guard<std::mutex> lock(postMutex);
    int empty = 0;
    if (!mailbox(target).compare_exchange_strong(empty, packMessage(code, sender)))
        return false;
    if (messageObserver)
        messageObserver(code, sender, target);
    wakeWaiters();
    return true;
}

// Replaces the message just handled with the acknowledgement, leaving no moment in between.
void replaceWith(int code, int sender, int target)
{
    const std::lock_guard<std::mutex> lock(postMutex);
    mailbox(target) = packMessage(code, sender);
    if (messageObserver)
        messageObserver(code, sender, target);
    wakeWaiters();
}

int clampedCount(int count)
{
    return std::clamp(count, 0, PluginCommunication::lastSlot);
}

int lowestLiveSlot()
{
    for (int slot = 1; slot <= PluginCommunication::lastSlot; ++slot)
        if (slotInUse[static_cast<size_t>(slot)])
            return slot;
    return 0;
}

// Called with registryMutex held, once no instance is left.
void clearTables()
{
    for (auto& entry : pluginMailbox)
        entry = 0;
    masterSlot = 0;
    const std::lock_guard<std::mutex> lock(sharedMutex);
    for (auto* table : {&sharedMenuIps, &sharedIps, &slotIps})
        table->fill({});
    sharedMenuCount = sharedListCount = sharedListOwner = 0;
    selectedIp.clear();
    ++slotIpsVersion;
}

void logThread(const char* message)
{
    WriteLog(0, message, __FILE__, __LINE__, "Dalmoricon");
}
} // namespace

struct PluginCommunication::Instance
{
    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<TCPIP> tcpip;
    std::shared_ptr<SafeAndLoad> files;
    std::shared_ptr<ProductDescription> productDescription;
    int askAgainAfterMs = MasterDeviceChecker::checkPeriodMs;
    int slot = 0; // fixed once registered

    std::atomic<bool> alive{true};
    std::atomic<int> threads{0};
    std::atomic<bool> receiving{false};
    // When an instance left without a unit asks again (steady ms; 0: it does not).
    std::atomic<std::int64_t> askAgainAt{0};

    // The last list the master sent; a receive thread takes it.
    std::mutex listMutex;
    std::vector<std::string> list;
    bool receiveMode = false; // true: free units; false: all found units
    bool listFresh = false;

    bool running() const { return alive && !globalData->pleaseExit; }
    bool isMasterSlot() const { return masterSlot == slot; }

    // Waits until condition holds, looking again when a mailbox changes or periodMs passed
    // (flags of GlobalData change without a wake-up); false when the instance or the process
    // shuts down first, which wakes it at once. The condition runs outside the wake lock.
    template <typename Condition> bool waitFor(Condition condition, int periodMs) const
    {
        for (;;)
        {
            std::uint64_t seen = 0;
            {
                const std::lock_guard<std::mutex> lock(wake().mutex);
                seen = wake().generation;
            }
            // Shutdown first: a condition may post a message, which a closing instance must not.
            if (!running())
                return false;
            if (condition())
                return true;
            std::unique_lock<std::mutex> lock(wake().mutex);
            wake().changed.wait_for(lock, std::chrono::milliseconds(periodMs),
                                    [this, seen] { return wake().generation != seen || !running(); });
        }
    }
};

namespace
{
using Instance = PluginCommunication::Instance;
using Code = PluginCommunication::Code;

bool startThread(const std::shared_ptr<Instance>& instance, void (*body)(Instance&))
{
    ++instance->threads;
    if (WorkerThreads::start(
            [instance, body]
            {
                body(*instance);
                --instance->threads;
                wakeWaiters();
            }))
        return true;
    --instance->threads;
    return false;
}

// Retries until the master's mailbox takes the message, the instance becomes master or it shuts down.
// No takeover while the master lives: a busy master mailbox only delays the message.
void postToMaster(Instance& instance, int code, int retryMs)
{
    instance.waitFor([&instance, code] { return instance.isMasterSlot() || post(code, instance.slot, masterMailbox); },
                     retryMs);
}

void delegatorSlaveRegister(Instance& instance)
{
    logThread("Slave Register Thread started");
    postToMaster(instance, Code::registerRequest, 10);
    logThread("Slave Register Thread ended");
}

void delegatorAcceptRegister(Instance& instance)
{
    logThread("Accept Register Thread started");
    postToMaster(instance, Code::firstUnitRequest, 1);
    logThread("Accept Register Thread ended");
}

std::string take(Instance& instance, const std::string& address)
{
    if (address.empty())
        return {};
    instance.tcpip->SetIp(address);
    instance.globalData->SetDeviceFinderDone();
    return address;
}

// Puts the list up for the editor's choice dialog and waits for its answer; empty on exit.
std::string chooseFromDialog(Instance& instance, const std::vector<std::string>& list,
                             std::atomic<bool>& dialogRequest)
{
    GlobalData& data = *instance.globalData;
    for (size_t i = 0; i < list.size(); ++i)
        data.SetFoundIp(static_cast<int>(i) + 1, list[i]);
    data.foundCount = static_cast<int>(list.size());
    data.deviceDialogOpen = true;
    dialogRequest = true;
    if (!instance.waitFor([&data] { return !data.deviceDialogOpen; }, 5))
        return {};
    return take(instance, data.GetIp());
}

std::string takeOnly(Instance& instance, const std::string& address)
{
    if (address.empty())
        return {};
    instance.globalData->SetIp(address);
    std::string taken = take(instance, address);
    instance.globalData->deviceInfoRequest = true;
    instance.globalData->connected = true;
    return taken;
}

std::string takeFromFreeList(Instance& instance, const std::vector<std::string>& list)
{
    GlobalData& data = *instance.globalData;
    instance.files->LoadFiles();
    const std::string stored = data.GetIp();
    if (!stored.empty() && std::find(list.begin(), list.end(), stored) != list.end())
        return takeOnly(instance, stored);
    if (list.size() > 1)
        return chooseFromDialog(instance, list, data.moreThanOneRequest);
    if (list.size() == 1)
        return takeOnly(instance, list.front());
    return {};
}

std::string takeFromOccupiedList(Instance& instance, const std::vector<std::string>& list)
{
    GlobalData& data = *instance.globalData;
    if (list.size() > 1)
    {
        std::string taken = chooseFromDialog(instance, list, data.allOccupiedRequest);
        if (taken.empty())
            return {};
        data.connected = true;
        data.deviceInfoRequest = true;
        return taken;
    }
    if (list.size() == 1)
        return takeOnly(instance, list.front());
    return {};
}

void delegatorReceiveIP(Instance& instance)
{
    logThread("Receive Ip Thread started");
    bool listFree = false;
    {
        const std::lock_guard<std::mutex> lock(instance.listMutex);
        listFree = instance.receiveMode;
    }
    // A list of free units waits until this instance searches for a unit.
    GlobalData& data = *instance.globalData;
    if (!listFree || instance.waitFor([&data] { return data.deviceSearchPending.load(); }, 5))
    {
        std::vector<std::string> list;
        {
            const std::lock_guard<std::mutex> lock(instance.listMutex);
            list = instance.list;
            listFree = instance.receiveMode;
            instance.listFresh = false;
        }
        const std::string taken =
            listFree ? takeFromFreeList(instance, list) : takeFromOccupiedList(instance, list);
        // The master files the address, also an empty one, under this slot.
        instance.waitFor(
            [&instance, &taken]
            {
                if (instance.isMasterSlot())
                    return true;
                const std::lock_guard<std::mutex> lock(sharedMutex);
                if (!post(Code::unitChosen, instance.slot, masterMailbox))
                    return false;
                selectedIp = taken;
                return true;
            },
            10);
        if (taken.empty())
            instance.askAgainAt = steadyMillisNow() + instance.askAgainAfterMs;
    }
    instance.receiving = false;
    logThread("Receive Ip Thread ended");
}
} // namespace

PluginCommunication::PluginCommunication(std::shared_ptr<GlobalData> globalData, std::shared_ptr<TCPIP> tcpip,
                                         std::shared_ptr<SafeAndLoad> files,
                                         std::shared_ptr<ProductDescription> productDescription,
                                         int askAgainAfterMs)
    : instance(std::make_shared<Instance>())
{
    instance->globalData = std::move(globalData);
    instance->tcpip = std::move(tcpip);
    instance->files = std::move(files);
    instance->productDescription = std::move(productDescription);
    instance->askAgainAfterMs = askAgainAfterMs;
    Register();
    startTimer(tickPeriodMs);
}

PluginCommunication::~PluginCommunication()
{
    stopTimer();
    instance->alive = false;
    wakeWaiters();
    // Every wait of the threads ends at once on the wake-up; the bound covers a thread that
    // is inside a network call, which keeps its instance alive by shared ownership.
    {
        std::unique_lock<std::mutex> lock(wake().mutex);
        wake().changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return instance->threads == 0; });
    }
    unregister();
}

void PluginCommunication::Register()
{
    GlobalData& data = *instance->globalData;
    const std::string& device = instance->productDescription->name;
    int count = 0;
    {
        const std::lock_guard<std::mutex> lock(registryMutex);
        count = ++pluginCount;
        // Slot 1 is the master's mailbox: only a new master takes it. Slaves take the lowest
        // free slot, so no two live instances share a mailbox or a settings folder.
        int slot = 0;
        if (masterSlot == 0 && !slotInUse[masterMailbox])
            slot = masterMailbox;
        else
            for (int candidate = 2; candidate <= lastSlot && slot == 0; ++candidate)
                if (!slotInUse[static_cast<size_t>(candidate)])
                    slot = candidate;
        if (slot != 0)
        {
            slotInUse[static_cast<size_t>(slot)] = true;
            if (slot == masterMailbox)
                masterSlot = slot;
            else
                mailbox(slot) = 0; // whatever a gone instance left there
        }
        instance->slot = slot;
    }

    WriteLog(35, "Plugin Count ist : " + juce::String(count), __FILE__, __LINE__, device);
    const int slot = instance->slot;
    data.usedIpCount = std::max(data.usedIpCount.load(), slot);
    // Without a slot the instance works alone, as a lone master would.
    if (slot == 0 || instance->isMasterSlot())
    {
        data.isMaster = true;
        WriteLog(35, "Me is master", __FILE__, __LINE__, device);
        return;
    }
    data.isMaster = false;
    data.instanceNumber = slot;
    instance->files->LoadFiles();
    startThread(instance, delegatorSlaveRegister);
}

void PluginCommunication::unregister()
{
    const int slot = instance->slot;
    const std::lock_guard<std::mutex> lock(registryMutex);
    if (--pluginCount == 0)
    {
        for (auto& inUse : slotInUse)
            inUse = false;
        clearTables();
        return;
    }
    if (slot == 0)
        return;
    slotInUse[static_cast<size_t>(slot)] = false;
    if (slot != masterMailbox)
        mailbox(slot) = 0;
    // A request of this instance that still waits for the master is void now.
    int pending = mailbox(masterMailbox);
    if (senderOf(pending) == slot)
        mailbox(masterMailbox).compare_exchange_strong(pending, 0);
    {
        const std::lock_guard<std::mutex> shared(sharedMutex);
        slotIps[static_cast<size_t>(slot)].clear();
        ++slotIpsVersion;
        if (sharedListOwner == slot)
            sharedListOwner = 0;
    }
    if (masterSlot == slot)
    {
        masterSlot = lowestLiveSlot();
        if (masterSlot == 0)
            mailbox(masterMailbox) = 0;
    }
}

void PluginCommunication::timerCallback()
{
    if (instance->slot == 0)
        return;
    if (instance->isMasterSlot() && !instance->globalData->isMaster)
        becomeMaster();
    const bool master = instance->isMasterSlot();
    serveMailbox(instance->slot, master);
    if (master && instance->slot != masterMailbox)
        serveMailbox(masterMailbox, master);
    copyMenuList(master);
    if (master)
    {
        instance->globalData->ipListRequest = false;
        mirrorUsedIps();
        return;
    }
    askForListIfDue();
    startReceiveThreadIfListWaiting();
}

void PluginCommunication::serveMailbox(int box, bool master)
{
    const int word = mailbox(box);
    if (word == 0)
        return;
    const int code = codeOf(word);
    const int sender = senderOf(word);
    // Requests of a gone instance, or of this one from before it became master, are void.
    const bool voidRequest =
        box == masterMailbox && code != Code::unitFiled &&
        (sender == instance->slot || !validSlot(sender) || !slotInUse[static_cast<size_t>(sender)]);
    const bool replyToMaster =
        master && box == instance->slot &&
        (code == Code::registerAccepted || code == Code::freeUnits || code == Code::occupiedUnits);
    if (voidRequest || replyToMaster)
    {
        mailbox(box) = 0;
        return;
    }
    Dispatch(code, sender, box);
}

void PluginCommunication::Dispatch(int code, int sender, int box)
{
    switch (code)
    {
    case Code::registerRequest:
        AcceptRegister(sender, box);
        break;
    case Code::registerAccepted:
        mailbox(box) = 0;
        registered = true;
        startThread(instance, delegatorAcceptRegister);
        break;
    case Code::firstUnitRequest:
    case Code::unitRequest:
        RequestedIp(sender, box);
        break;
    case Code::freeUnits:
    case Code::occupiedUnits:
        receiveList(code, box);
        break;
    case Code::unitChosen:
        IpSelected(sender, box);
        break;
    case Code::unitFiled:
        mailbox(box) = 0;
        break;
    default:
        break;
    }
}

void PluginCommunication::AcceptRegister(int sender, int box)
{
    // The requester's mailbox is busy: the request stays and is served on a later tick.
    if (!post(Code::registerAccepted, instance->slot, sender))
        return;
    mailbox(box) = 0;
    WriteLog(instance->slot, "Accept Register", __FILE__, __LINE__, instance->productDescription->name);
}

void PluginCommunication::RequestedIp(int sender, int box)
{
    GlobalData& data = *instance->globalData;
    // A running check rewrites the lists: the request waits in the mailbox.
    if (!data.checkerIdle)
        return;
    int reply = 0;
    {
        const std::lock_guard<std::mutex> lock(sharedMutex);
        // The list prepared for another instance has not been taken yet.
        if (sharedListOwner != 0 && sharedListOwner != sender &&
            slotInUse[static_cast<size_t>(sharedListOwner)])
            return;
        const int freeCount = clampedCount(data.freeIpListCount);
        const int count = freeCount != 0 ? freeCount : clampedCount(data.freeIpCount);
        reply = freeCount != 0 ? Code::freeUnits : Code::occupiedUnits;
        if (!post(reply, instance->slot, sender))
            return;
        for (int i = 1; i <= count; ++i)
            sharedIps[static_cast<size_t>(i)] = freeCount != 0 ? data.GetFreeIp(i) : data.GetCheckerIp(i);
        sharedListCount = count;
        sharedListOwner = sender;
    }
    mailbox(box) = 0;
    WriteLog(instance->slot,
             "IP's zur abgabe bereit, geht an : " + juce::String(sender) +
                 " Message num : " + juce::String(reply),
             __FILE__, __LINE__, instance->productDescription->name);
}

void PluginCommunication::receiveList(int code, int box)
{
    std::vector<std::string> list;
    {
        const std::lock_guard<std::mutex> lock(sharedMutex);
        if (sharedListOwner == instance->slot)
        {
            // A check that found nothing leaves an empty entry 1: that is no unit.
            for (int i = 1; i <= sharedListCount; ++i)
                if (!sharedIps[static_cast<size_t>(i)].empty())
                    list.push_back(sharedIps[static_cast<size_t>(i)]);
            sharedIps.fill({});
            sharedListCount = 0;
            sharedListOwner = 0;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(instance->listMutex);
        instance->list = std::move(list);
        instance->receiveMode = code == Code::freeUnits;
        instance->listFresh = true;
    }
    instance->askAgainAt = 0;
    mailbox(box) = 0;
    startReceiveThreadIfListWaiting();
}

void PluginCommunication::IpSelected(int sender, int box)
{
    std::string address;
    {
        const std::lock_guard<std::mutex> lock(sharedMutex);
        address = selectedIp;
        selectedIp.clear();
        slotIps[static_cast<size_t>(sender)] = address;
        ++slotIpsVersion;
    }
    replaceWith(Code::unitFiled, instance->slot, box);
    mirrorUsedIps();
    WriteLog(instance->slot, "IP Selected", __FILE__, __LINE__, instance->productDescription->name);
}

void PluginCommunication::becomeMaster()
{
    GlobalData& data = *instance->globalData;
    data.isMaster = true;
    instance->askAgainAt = 0;
    listRequestPending = false;
    mirroredVersion = -1;
    WriteLog(35, "Me is master", __FILE__, __LINE__, instance->productDescription->name);
}

void PluginCommunication::copyMenuList(bool master)
{
    GlobalData& data = *instance->globalData;
    const std::lock_guard<std::mutex> lock(sharedMutex);
    if (master)
    {
        sharedMenuCount = clampedCount(data.menuDeviceCount);
        for (int i = 1; i <= sharedMenuCount; ++i)
            sharedMenuIps[static_cast<size_t>(i)] = data.GetMenuDeviceIp(i);
        return;
    }
    for (int i = 1; i <= sharedMenuCount; ++i)
        data.SetMenuDeviceIp(i, sharedMenuIps[static_cast<size_t>(i)]);
    data.menuDeviceCount = sharedMenuCount;
}

// The master's checker leaves the units of all instances out of the free list: it reads them
// from the master's own record, whichever instance is master.
void PluginCommunication::mirrorUsedIps()
{
    GlobalData& data = *instance->globalData;
    const std::lock_guard<std::mutex> lock(sharedMutex);
    if (mirroredVersion == slotIpsVersion)
        return;
    mirroredVersion = slotIpsVersion;
    int highest = 0;
    for (int slot = 2; slot <= lastSlot; ++slot)
    {
        const auto index = static_cast<size_t>(slot);
        // The master's own unit is entry 1.
        data.SetUsedIp(slot, slot == instance->slot ? std::string() : slotIps[index]);
        if (slotInUse[index])
            highest = slot;
    }
    data.usedIpCount = std::max(data.usedIpCount.load(), highest);
}

void PluginCommunication::askForListIfDue()
{
    GlobalData& data = *instance->globalData;
    if (data.ipListRequest.exchange(false))
        listRequestPending = true;
    const std::int64_t due = instance->askAgainAt;
    if (due != 0 && steadyMillisNow() >= due)
    {
        instance->askAgainAt = 0;
        listRequestPending = true;
    }
    // A unit request goes only into an empty master mailbox; otherwise it is tried again next tick.
    if (listRequestPending && registered && post(Code::unitRequest, instance->slot, masterMailbox))
        listRequestPending = false;
}

void PluginCommunication::startReceiveThreadIfListWaiting()
{
    {
        const std::lock_guard<std::mutex> lock(instance->listMutex);
        if (!instance->listFresh)
            return;
    }
    if (instance->receiving.exchange(true))
        return;
    if (!startThread(instance, delegatorReceiveIP))
        instance->receiving = false;
}

int PluginCommunication::GetMessage(int slot) const
{
    return validSlot(slot) ? codeOf(mailbox(slot)) : -1;
}

bool PluginCommunication::HasMessage(int slot) const
{
    return GetMessage(slot) > 0;
}

int PluginCommunication::ClearMessage()
{
    if (validSlot(instance->slot))
        mailbox(instance->slot) = 0;
    return instance->slot;
}

int PluginCommunication::GetSender() const
{
    return validSlot(instance->slot) ? senderOf(mailbox(instance->slot)) : 0;
}

int PluginCommunication::GetPluginNumber() const
{
    return instance->slot;
}

bool PluginCommunication::GetReceiveMode() const
{
    const std::lock_guard<std::mutex> lock(instance->listMutex);
    return instance->receiveMode;
}

std::shared_ptr<GlobalData> PluginCommunication::GetGlobalData() const
{
    return instance->globalData;
}

std::shared_ptr<TCPIP> PluginCommunication::GetTcpip() const
{
    return instance->tcpip;
}

std::shared_ptr<SafeAndLoad> PluginCommunication::GetSafeAndLoad() const
{
    return instance->files;
}

std::shared_ptr<ProductDescription> PluginCommunication::GetProductDescription() const
{
    return instance->productDescription;
}

void PluginCommunication::SetMessageObserver(MessageObserver observer)
{
    const std::lock_guard<std::mutex> lock(postMutex);
    messageObserver = std::move(observer);
}
