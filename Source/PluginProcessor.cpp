#include "PluginProcessor.h"

#include <chrono>
#include <thread>

#include "../Modules/GlobalData/WorkerThreads.h"

namespace
{
constexpr int tickPeriodMs = 5;
// The whole destructor stays under a second whatever the unit does; workers
// that are still busy then keep what they use alive through shared ownership.
constexpr auto shutdownBudget = std::chrono::milliseconds(800);

template <typename Condition>
void waitWhile(Condition condition, std::chrono::steady_clock::time_point deadline, int sleepMs)
{
    while (condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}
} // namespace

OndravexProcessor::OndravexProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    productDescription = std::make_shared<ProductDescription>();
    globalData = std::make_shared<GlobalData>(*productDescription);
    files = std::make_shared<SafeAndLoad>(*globalData, *productDescription);
    files->LoadDalmoricGuiSettings();
    startTimer(tickPeriodMs);
    stateArrived = false;
    timerCallback();
    initMeterTable();
}

OndravexProcessor::~OndravexProcessor()
{
    stopTimer();
    const auto deadline = std::chrono::steady_clock::now() + shutdownBudget;
    waitWhile([this] { return timerBusy.load(); }, deadline, 10);
    waitWhile([this] { return pollThreadRunning.load(); }, deadline, 10);
    globalData->SetPleaseExit();
    waitWhile([this] { return globalData->broadcastBusy.load(); }, deadline, 1);
    waitWhile([this] { return globalData->deviceFinderRunning.load() != 0; }, deadline, 1);
    waitWhile([this] { return !globalData->checkerIdle.load(); }, deadline, 1);
    editor = nullptr;
}

bool OndravexProcessor::hasEditor() const
{
    return false;
}

juce::AudioProcessorEditor* OndravexProcessor::createEditor()
{
    createKnobs();
    return nullptr;
}

void OndravexProcessor::EditorClosed()
{
    editorOpen = false;
    editor = nullptr;
}

void OndravexProcessor::timerCallback()
{
    // A tick that blocks and lets the message loop run must not start another.
    if (timerBusy.exchange(true))
        return;
    tick();
    timerBusy = false;
}

void OndravexProcessor::tick()
{
    GlobalData& data = *globalData;
    if (data.sendScaledRequest.exchange(false))
    {
        SendKnobsScaled();
        return;
    }
    if (data.presetLoadRequest.exchange(false))
        loadPresetFile(data.GetPresetLoadPath());
    if (data.savePresetRequest.exchange(false))
        savePresetFile();
    if (data.ipChangeRequest.exchange(false))
        adoptNewAddress();
    if (data.connected)
        connectedStep();
    if (!deviceValuesLoaded)
    {
        if (!data.connected && data.isMaster && !deviceFinderStarted)
            startDeviceFinderThread();
        createKnobs();
    }
}

void OndravexProcessor::adoptNewAddress()
{
    globalData->SetSerial(GetSerialFromDevice());
    globalData->devicePort = GetDevicePort();
    deviceValuesLoaded = false;
}

void OndravexProcessor::connectedStep()
{
    GlobalData& data = *globalData;
    if (stateArrived && !data.deactivate)
    {
        PollDevice();
        pollThreadRunning = false;
        RememberSentValues();
        SendAllKnobs();
        createCheckerIfMaster();
    }

    if (deviceValuesLoaded)
    {
        if (pollThreadRunning || !knobsCreated || stateArrived)
            return;
        if (data.devicePort == 0)
            data.devicePort = GetDevicePort();
        pollThreadRunning = true;
        RememberSentValues();
        SendChangedValues();
        startDevicePollThread();
    }
    else if (!data.deactivate)
    {
        if (!stateArrived)
        {
            if (data.devicePort == 0)
                data.devicePort = GetDevicePort();
            PollDevice();
            pollThreadRunning = false;
            LoadDeviceValuesIntoGui();
        }
        createCheckerIfMaster();
    }
    else
    {
        const bool hadChecker = data.checkerCreated;
        createCheckerIfMaster();
        if (!hadChecker && data.checkerCreated)
            deviceValuesLoaded = true;
    }
}

void OndravexProcessor::createCheckerIfMaster()
{
    if (!globalData->isMaster || globalData->checkerCreated)
        return;
    globalData->checkerCreated = true;
}

void OndravexProcessor::startDevicePollThread()
{
    if (!WorkerThreads::start([this] {
            PollDevice();
            pollThreadRunning = false;
        }))
        pollThreadRunning = false;
}

void OndravexProcessor::startDeviceFinderThread()
{
    deviceFinderStarted = true;
    globalData->deviceFinderRunning = 1;
    auto data = globalData;
    if (!WorkerThreads::start([data] {
            if (data->pleaseExit)
            {
                data->deviceFinderRunning = 0;
                return;
            }
            data->deviceFinderRunning = 1;
            data->deviceFinderRunning = 0;
        }))
        globalData->deviceFinderRunning = 0;
}

void OndravexProcessor::createKnobs()
{
    knobsCreated = true;
}

// Filled in as the unit exchange lands.
void OndravexProcessor::SendKnobsScaled() {}
void OndravexProcessor::loadPresetFile(const std::string&) {}
void OndravexProcessor::savePresetFile() {}
std::string OndravexProcessor::GetSerialFromDevice() { return {}; }
int OndravexProcessor::GetDevicePort() { return 0; }
void OndravexProcessor::PollDevice() {}
void OndravexProcessor::RememberSentValues() {}
void OndravexProcessor::SendAllKnobs() {}
void OndravexProcessor::SendChangedValues() {}
void OndravexProcessor::LoadDeviceValuesIntoGui() {}
void OndravexProcessor::initMeterTable() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OndravexProcessor();
}
