// One instance's shared record: unit address and serial, host values and switches,
// lists of found units, GUI settings and the request/busy flags between threads.
// Flags and counts are atomic (test-and-clear is exchange(false)); texts and lists
// sit behind a mutex and are handed out as copies.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <juce_graphics/juce_graphics.h>

class ProductDescription;

class GlobalData
{
public:
    static constexpr int listSize = 99;
    static constexpr int valueSlots = 20;
    static constexpr int switchCount = 4;
    enum SwitchIndex
    {
        bypassSwitch = 0,
        hz60Switch,
        hz120Switch,
        eqCompSwitch
    };

    explicit GlobalData(ProductDescription& productDescription);

    ProductDescription& productDescription;

    // Unit address and identity.
    void SetIp(const std::string& text);
    std::string GetIp() const;
    void SetSerial(const std::string& text);
    // Stores the serial without touching the settings file (used while loading that file).
    void LoadSerial(const std::string& text);
    std::string GetSerial() const;
    std::atomic<int> devicePort{0};

    // Connection, search and shutdown state.
    std::atomic<bool> connected{false};
    std::atomic<bool> deviceSearchPending{true};
    std::atomic<int> deviceFinderRunning{0};
    std::atomic<bool> checkerIdle{true};
    std::atomic<bool> checkerCreated{false};
    std::atomic<bool> broadcastBusy{false};
    std::atomic<bool> pleaseExit{false};
    void SetDeviceFinderDone();
    void SetPleaseExit();
    // Waits while busy() holds, looking again every periodMs and at once when an exit is
    // requested; false when the exit came first. busy() must not block.
    template <typename Busy> bool WaitWhile(Busy busy, int periodMs)
    {
        std::unique_lock<std::mutex> lock(exitMutex);
        while (busy())
        {
            if (pleaseExit)
                return false;
            exitRequested.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return pleaseExit.load(); });
        }
        return !pleaseExit;
    }

    // Instances of the host process and lists of units (entries 0..98; others are ignored).
    std::atomic<bool> isMaster{false};
    std::atomic<int> instanceNumber{0};
    std::atomic<int> usedIpCount{0};
    std::atomic<int> freeIpCount{0};
    std::atomic<int> freeIpListCount{0};
    std::atomic<int> menuDeviceCount{0};
    std::atomic<int> foundCount{0};
    std::atomic<bool> deviceDialogOpen{false};
    std::atomic<bool> ipListRequest{false};
    std::atomic<bool> ipChangeRequest{false};

    void SetUsedIp(int i, const std::string& text) { setEntry(usedIps, i, text); }
    std::string GetUsedIp(int i) const { return getEntry(usedIps, i); }
    void SetCheckerIp(int i, const std::string& text) { setEntry(checkerIps, i, text); }
    std::string GetCheckerIp(int i) const { return getEntry(checkerIps, i); }
    void SetFreeIp(int i, const std::string& text) { setEntry(freeIps, i, text); }
    std::string GetFreeIp(int i) const { return getEntry(freeIps, i); }
    void SetMenuDeviceIp(int i, const std::string& text) { setEntry(menuDeviceIps, i, text); }
    std::string GetMenuDeviceIp(int i) const { return getEntry(menuDeviceIps, i); }
    void SetFoundIp(int i, const std::string& text) { setEntry(foundIps, i, text); }
    std::string GetFoundIp(int i) const { return getEntry(foundIps, i); }
    void SetFoundName(int i, const std::string& text) { setEntry(foundNames, i, text); }
    std::string GetFoundName(int i) const { return getEntry(foundNames, i); }
    void SetFoundDeviceName(int i, const std::string& text) { setEntry(foundDeviceNames, i, text); }
    std::string GetFoundDeviceName(int i) const { return getEntry(foundDeviceNames, i); }

    // Editor requests and display values.
    // The page the editor shows (EditorPages::Page); only the editor writes it.
    std::atomic<int> requestedPage{1};
    // The unit stopped answering: an editor on the main page turns to the no-unit page.
    std::atomic<bool> unitLostRequest{false};
    std::atomic<bool> repaintRequest{false};
    std::atomic<bool> layoutRequest{false};
    std::atomic<bool> resizeRequest{false};
    std::atomic<bool> deviceInfoRequest{false};
    std::atomic<bool> chooseDeviceRequest{false};
    std::atomic<bool> oneOtherDeviceRequest{false};
    std::atomic<bool> moreThanOneRequest{false};
    std::atomic<bool> allOccupiedRequest{false};
    std::atomic<float> needleValue{0.0f};
    std::array<std::atomic<bool>, valueSlots> knobTouched{};
    juce::Image imageCache; // message thread only
    bool imageCached = false;

    // Host values, switches and unit settings.
    std::array<std::atomic<float>, valueSlots> knobValues{};
    std::array<std::atomic<bool>, valueSlots> knobChanged{};
    std::atomic<int> bypass{0}, hz60{0}, hz120{0}, eqComp{0};
    std::array<std::atomic<bool>, switchCount> switchChanged{};
    void SetBypass(int value) { setSwitch(bypass, bypassSwitch, value); }
    void SetHz60(int value) { setSwitch(hz60, hz60Switch, value); }
    void SetHz120(int value) { setSwitch(hz120, hz120Switch, value); }
    void SetEqComp(int value) { setSwitch(eqComp, eqCompSwitch, value); }
    std::atomic<bool> deactivate{false};
    std::atomic<bool> sendScaledRequest{false};
    std::atomic<float> balance{0.0f};
    std::atomic<bool> balanceChanged{false};
    void SetBalance(float value);
    std::atomic<float> knob13Value{0.0f};
    std::atomic<bool> knob13Changed{false};
    void SetKnob13Value(float value);
    std::atomic<float> deviceValue1{0.0f}, deviceValue2{0.0f};
    // Milliseconds since the epoch of the system clock at the last knob send.
    std::atomic<std::int64_t> lastSendTime{0};

    // GUI settings, stored in GuiSettings.txt.
    std::atomic<float> size{0.1f};
    std::atomic<float> knobResolution{0.001f};
    std::atomic<bool> knobResolutionChanged{false};
    std::atomic<int> fps{30};
    std::atomic<int> framePeriod{33};
    std::atomic<bool> guiSettingsDirty{false};
    std::atomic<bool> zeroPreset{true};
    std::atomic<bool> monoMode{false};
    void SetSize(float value);
    void SetKnobResolution(float value);
    void SetZeroPreset(bool value);
    // Keeps the previous rate for n <= 0; returns the frame period in ms.
    int SetFps(int n);
    bool SaveGuiSettingsIfDirty();
    // The six lines of GuiSettings.txt from the current values.
    std::string GuiSettingsText() const;

    // Preset requests: the path is stored before its flag is raised.
    void SetPresetSavePath(const juce::String& path);
    juce::String GetPresetSavePath() const;
    std::atomic<bool> savePresetRequest{false};
    std::atomic<bool> presetSaved{false};
    void RequestPresetLoad(const std::string& path);
    std::string GetPresetLoadPath() const;
    std::atomic<bool> presetLoadRequest{false};

private:
    using List = std::array<std::string, listSize>;

    void setEntry(List& list, int i, const std::string& text);
    std::string getEntry(const List& list, int i) const;
    void setSwitch(std::atomic<int>& field, int index, int value);
    void writeGuiSettings();

    std::mutex exitMutex;
    std::condition_variable exitRequested;
    mutable std::mutex textMutex;
    std::string ip, serial;
    List usedIps, checkerIps, freeIps, menuDeviceIps, foundIps, foundNames, foundDeviceNames;
    juce::String presetSavePath;
    std::string presetLoadPath;
};
