#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "../Modules/CallHome/CallHome.h"
#include "../Modules/DeviceFinder/DeviceFinder.h"
#include "../Modules/UpdateDevice/UpdateOrRepair.h"
#include "PluginEditor.h"

namespace
{
constexpr int tickPeriodMs = 5;
} // namespace

OndravexProcessor::OndravexProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    productDescription = std::make_shared<ProductDescription>();
    globalData = std::make_shared<GlobalData>(*productDescription);
    files = std::make_shared<SafeAndLoad>(*globalData, *productDescription);
    tcpip = std::make_shared<TCPIP>(globalData, files, productDescription);
    // Registration decides master or slave, and with it the settings folder read below.
    pluginCommunication = std::make_unique<PluginCommunication>(globalData, tcpip, files, productDescription);
    broadcast = std::make_shared<Broadcast>(productDescription->keyWord, globalData);
    link = std::make_shared<UnitLink>(globalData, tcpip, broadcast, productDescription);
    unitChoiceDialogs = std::make_unique<UnitChoiceDialogs>(
        globalData, std::make_shared<UnitChoice>(globalData, tcpip, broadcast, productDescription));
    link->Start();
    files->LoadDalmoricGuiSettings();
    // Host threads construct the processor: the first tick touches no component, and the
    // tick mutex keeps it apart from the timer's ticks on the message thread.
    startTimer(tickPeriodMs);
    stateArrived = false;
    timerCallback();
}

OndravexProcessor::~OndravexProcessor()
{
    stopTimer();
    // They write into globalData. The host deletes an instance on the message thread (on Linux
    // with the message manager locked).
    settingsWindows.closeAll();
    // A tick never waits for the unit, so this waits a few microseconds at most.
    const std::lock_guard<std::mutex> lock(tickMutex);
    globalData->SetPleaseExit();
    // After the exit request: a coordination thread waiting for the answer then takes nothing.
    unitChoiceDialogs.reset();
    link->Stop();
    // Workers keep what they use alive through shared ownership and end on the exit flag;
    // the last instance's worker owner joins them.
    masterDeviceChecker.reset();
    pluginCommunication.reset();
    editor = nullptr;
}

bool OndravexProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* OndravexProcessor::createEditor()
{
    // Decoded pictures stay while the instance lives, so that reopening the window is quick.
    panelImages = PanelImages::Shared();
    auto* newEditor = new OndravexEditor(*this, editorServices());
    editor = newEditor;
    editorOpen = true;
    return newEditor;
}

OndravexEditor::UnitServices OndravexProcessor::editorServices()
{
    OndravexEditor::UnitServices services;
    services.startDeviceSearch = [this] { startDeviceFinderThread(); };
    services.storeIp = [store = files](const std::string& address)
    {
        std::stringstream content;
        content << address;
        store->SafeFiles("IP", content);
    };
    services.readDeviceInfo = [unit = link](std::function<void(const std::string&)> replied)
    {
        unit->Fetch("/dinfo",
                    [replied](int result, const std::string& reply)
                    {
                        if (result == 1)
                            replied(reply);
                    });
    };
    services.makeUpdater = [client = tcpip, data = globalData, product = productDescription](
                               UpdateDevice::StatusText status) -> std::shared_ptr<UpdateDevice>
    { return std::make_shared<UpdateOrRepair>(client, std::move(status), data, product); };
    services.newCallHome = [data = globalData, product = productDescription]
    { return std::make_shared<CallHome>(data, product); };
    return services;
}

void OndravexProcessor::EditorClosed()
{
    editorOpen = false;
    editor = nullptr;
}

void OndravexProcessor::timerCallback()
{
    // One tick at a time: the constructor's tick runs on a host thread.
    const std::unique_lock<std::mutex> lock(tickMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    tick();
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
    const bool connected = data.connected;
    link->SetReceiving(connected);
    if (connected)
        connectedStep();
    // With no editor and no unit exchange running, nothing else moves a host value onto its
    // knob: take it over here, so the host reads back and saves what it set.
    if (!editorOpen && !(data.connected && deviceValuesLoaded))
        applyHostValuesToKnobs();
    if (!deviceValuesLoaded && !data.connected && data.isMaster && !deviceFinderStarted)
        startDeviceFinderThread();
}

void OndravexProcessor::adoptNewAddress()
{
    tcpip->SetIp(globalData->GetIp());
    link->Reset();
    link->ReadSerialAndPort();
    deviceValuesLoaded = false;
}

void OndravexProcessor::connectedStep()
{
    GlobalData& data = *globalData;
    if (stateArrived && !data.deactivate)
    {
        if (WaitForRanges())
        {
            RememberSentValues();
            SendAllKnobs();
        }
        createCheckerIfMaster();
    }

    if (deviceValuesLoaded)
    {
        // An instance that took over as master while connected needs its checker too.
        createCheckerIfMaster();
        if (stateArrived)
            return;
        if (data.devicePort == 0)
            link->ReadPort();
        RememberSentValues();
        SendChangedValues();
    }
    else if (!data.deactivate)
    {
        if (!stateArrived)
        {
            if (data.devicePort == 0)
                link->ReadPort();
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
    masterDeviceChecker = std::make_unique<MasterDeviceChecker>(globalData, tcpip, broadcast);
    masterDeviceChecker->StartCheck();
}

void OndravexProcessor::startDeviceFinderThread()
{
    deviceFinderStarted = true;
    globalData->deviceFinderRunning = 1;
    auto data = globalData;
    auto client = tcpip;
    auto sweep = broadcast;
    auto product = productDescription;
    if (!WorkerThreads::start(
            [data, client, sweep, product]
            {
                if (!data->pleaseExit)
                    DeviceFinder(client, sweep, product, data).findDevice();
                data->deviceFinderRunning = 0;
            }))
        globalData->deviceFinderRunning = 0;
}

void OndravexProcessor::applyHostValuesToKnobs()
{
    for (int i = 0; i < ControlMap::knobCount; ++i)
        if (globalData->knobChanged[static_cast<size_t>(i)].exchange(false))
            storeKnobValue(i, globalData->knobValues[static_cast<size_t>(i)]);
}

float OndravexProcessor::GetKnobValue(int index) const
{
    if (index < 0 || index >= ControlMap::knobCount)
        return 0.0f;
    return static_cast<float>(knobValues[static_cast<size_t>(index)].load());
}

void OndravexProcessor::SetKnobValue(int index, double value)
{
    if (index >= 0 && index < ControlMap::knobCount)
        storeKnobValue(index, value);
}

void OndravexProcessor::ApplyKnobResolution(float resolution)
{
    const double step = resolution / 10000.0f;
    knobStep = step > 0.0 ? std::min(step, 1.0) : 0.0;
    for (int i = 0; i < ControlMap::knobCount; ++i)
        storeKnobValue(i, knobValues[static_cast<size_t>(i)]);
}

void OndravexProcessor::storeKnobValue(int index, double value)
{
    // Snapped the way a slider with that interval snaps, so a knob shows exactly this value.
    const double step = knobStep;
    if (std::isnan(value))
        value = 0.0;
    if (step > 0.0)
        value = step * std::floor(value / step + 0.5);
    knobValues[static_cast<size_t>(index)] = juce::jlimit(0.0, 1.0, value);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OndravexProcessor();
}
