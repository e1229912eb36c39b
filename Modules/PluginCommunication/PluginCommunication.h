// Lets the plug-in instances of one host process agree on a master and share the units:
// every instance owns a mailbox slot in process-wide tables that its 200 ms timer polls.
#pragma once

#include <functional>
#include <memory>

#include <juce_events/juce_events.h>

#include "../MasterDeviceChecker/MasterDeviceChecker.h"

class GlobalData;
class ProductDescription;
class SafeAndLoad;
class TCPIP;

class PluginCommunication : public juce::Timer
{
public:
    static constexpr int tickPeriodMs = 200;
    // Mailbox slots are 1..lastSlot; slot 1 is also the master's mailbox.
    static constexpr int lastSlot = 98;

    // The mailbox codes: the protocol between instances, so their values never change.
    struct Code
    {
        static constexpr int registerRequest = 1;   // slave to master: take me in
        static constexpr int registerAccepted = 11; // master to slave: you are in
        static constexpr int firstUnitRequest = 3;  // slave to master, once registered: a unit, please
        static constexpr int unitRequest = 4;       // slave to master: a unit, please, again
        static constexpr int freeUnits = 13;        // master to slave: a list of free units waits
        static constexpr int occupiedUnits = 23;    // master to slave: no unit is free, all found ones wait
        static constexpr int unitChosen = 5;        // slave to master: the unit it took (maybe none) waits
        static constexpr int unitFiled = 15;        // master to its mailbox: the choice is filed
    };

    // Registers the instance: the first one of the process becomes master, later ones register
    // with it as slaves and ask for a unit. An instance left without a unit asks the master
    // again after askAgainAfterMs, by default once the master's checker has swept again.
    PluginCommunication(std::shared_ptr<GlobalData> globalData, std::shared_ptr<TCPIP> tcpip,
                        std::shared_ptr<SafeAndLoad> files,
                        std::shared_ptr<ProductDescription> productDescription,
                        int askAgainAfterMs = MasterDeviceChecker::checkPeriodMs);
    // Stops the timer, ends the instance's threads and frees its slot; a master hands the
    // master role to the live instance in the lowest slot.
    ~PluginCommunication() override;

    // The 200 ms tick (message thread): serves the mailboxes and copies the menu list.
    void timerCallback() override;

    // The code waiting in a slot's mailbox (0 when empty); -1 for a slot outside 1..lastSlot.
    int GetMessage(int slot) const;
    bool HasMessage(int slot) const;
    // Empties the own mailbox; returns the own slot.
    int ClearMessage();
    // The slot that wrote the message waiting in the own mailbox (0 when empty).
    int GetSender() const;
    // The own slot; 0 for an instance that found every slot taken and runs on its own.
    int GetPluginNumber() const;
    // True after a list of free units, false after a list of occupied ones.
    bool GetReceiveMode() const;

    std::shared_ptr<GlobalData> GetGlobalData() const;
    std::shared_ptr<TCPIP> GetTcpip() const;
    std::shared_ptr<SafeAndLoad> GetSafeAndLoad() const;
    std::shared_ptr<ProductDescription> GetProductDescription() const;

    // Called for every message written into a mailbox, in the order they were written,
    // from whichever thread wrote it. Process-wide; an empty function removes it.
    using MessageObserver = std::function<void(int code, int sender, int target)>;
    static void SetMessageObserver(MessageObserver observer);

    // What the worker threads use; shared with them so they never depend on this object.
    struct Instance;

private:
    void Register();
    void serveMailbox(int mailbox, bool master);
    void Dispatch(int code, int sender, int mailbox);
    void AcceptRegister(int sender, int mailbox);
    void RequestedIp(int sender, int mailbox);
    void IpSelected(int sender, int mailbox);
    void receiveList(int code, int mailbox);
    void becomeMaster();
    void copyMenuList(bool master);
    void mirrorUsedIps();
    void askForListIfDue();
    void startReceiveThreadIfListWaiting();
    void unregister();

    std::shared_ptr<Instance> instance;
    // Message thread only.
    bool registered = false;
    bool listRequestPending = false;
    int mirroredVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginCommunication)
};
