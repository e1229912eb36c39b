#include "PluginProcessor.h"

#include <chrono>
#include <thread>

#include "../Modules/DeviceFinder/DeviceFinder.h"
#include "../Modules/GlobalData/WorkerThreads.h"
#include "VellacorAssets.h"

namespace
{
constexpr int tickPeriodMs = 5;
// The whole destructor stays under a second whatever the unit does; workers
// that are still busy then keep what they use alive through shared ownership.
constexpr auto shutdownBudget = std::chrono::milliseconds(500);

template <typename Condition>
void waitWhile(Condition condition, std::chrono::steady_clock::time_point deadline, int sleepMs)
{
    while (condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

juce::Image decodeImage(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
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
    tcpip = std::make_shared<TCPIP>(globalData, files, productDescription);
    // Registration decides master or slave, and with it the settings folder read below.
    pluginCommunication = std::make_unique<PluginCommunication>(globalData, tcpip, files, productDescription);
    broadcast = std::make_shared<Broadcast>(productDescription->keyWord, globalData);
    link = std::make_shared<UnitLink>(globalData, tcpip, broadcast, productDescription);
    files->LoadDalmoricGuiSettings();
    createButtons();
    startTimer(tickPeriodMs);
    stateArrived = false;
    timerCallback();
}

OndravexProcessor::~OndravexProcessor()
{
    stopTimer();
    const auto deadline = std::chrono::steady_clock::now() + shutdownBudget;
    waitWhile([this] { return timerBusy.load(); }, deadline, 10);
    globalData->SetPleaseExit();
    waitWhile([this] { return link->PollRunning(); }, deadline, 10);
    waitWhile([this] { return globalData->broadcastBusy.load(); }, deadline, 1);
    waitWhile([this] { return globalData->deviceFinderRunning.load() != 0; }, deadline, 1);
    waitWhile([this] { return !globalData->checkerIdle.load(); }, deadline, 1);
    masterDeviceChecker.reset();
    pluginCommunication.reset();
    editor = nullptr;
    deactivateButton.reset();
    eqCompButton.reset();
    hz60Button.reset();
    hz120Button.reset();
    bypassButton.reset();
    knobs.clear();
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
    // With no editor and no unit exchange running, nothing else moves a host value onto its
    // knob: take it over here, so the host reads back and saves what it set.
    if (!editorOpen && !(data.connected && deviceValuesLoaded))
        applyHostValuesToKnobs();
    if (!deviceValuesLoaded)
    {
        if (!data.connected && data.isMaster && !deviceFinderStarted)
            startDeviceFinderThread();
        createKnobs();
    }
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
        if (link->PollRunning() || !knobsCreated || stateArrived)
            return;
        if (data.devicePort == 0)
            link->ReadPort();
        RememberSentValues();
        SendChangedValues();
        link->StartPoll(false);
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
    if (!WorkerThreads::start([data, client, sweep, product] {
            if (!data->pleaseExit)
                DeviceFinder(client, sweep, product, data).findDevice();
            data->deviceFinderRunning = 0;
        }))
        globalData->deviceFinderRunning = 0;
}

void OndravexProcessor::createKnobs()
{
    if (knobsCreated)
        return;
    for (int i = 0; i < productDescription->knobCount; ++i)
    {
        auto knob = std::make_unique<Knob>(i);
        knob->setRange(0.0, 1.0, 0.01);
        knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knobs.push_back(std::move(knob));
    }
    knobsCreated = true;
}

void OndravexProcessor::applyHostValuesToKnobs()
{
    if (!knobsCreated)
        return;
    for (int i = 0; i < static_cast<int>(knobs.size()); ++i)
        if (globalData->knobChanged[static_cast<size_t>(i)].exchange(false))
            knobs[static_cast<size_t>(i)]->setValue(globalData->knobValues[static_cast<size_t>(i)],
                                                   juce::dontSendNotification);
}

Knob* OndravexProcessor::GetKnob(int index) const
{
    if (!knobsCreated || index < 0 || index >= static_cast<int>(knobs.size()))
        return nullptr;
    return knobs[static_cast<size_t>(index)].get();
}

void OndravexProcessor::createButtons()
{
    using namespace VellacorAssets;
    const auto lampLit = decodeImage(lamp_lit_png, lamp_lit_pngSize);
    const auto lampDark = decodeImage(lamp_dark_png, lamp_dark_pngSize);
    const auto switchDown = decodeImage(switch_down_png, switch_down_pngSize);
    const auto switchUp = decodeImage(switch_up_png, switch_up_pngSize);
    GlobalData& data = *globalData;
    // A switch at 1 shows its first image: the dark lamp, the lever pointing down.
    bypassButton = std::make_unique<MyImageButton>(lampDark, lampLit, data, MyImageButton::bypassId);
    hz60Button = std::make_unique<MyImageButton>(lampDark, lampLit, data, MyImageButton::hz60Id);
    hz120Button = std::make_unique<MyImageButton>(lampDark, lampLit, data, MyImageButton::hz120Id);
    eqCompButton = std::make_unique<MyImageButton>(lampDark, lampLit, data, MyImageButton::eqCompId);
    deactivateButton = std::make_unique<MyImageButton>(switchDown, switchUp, data, MyImageButton::deactivateId);
}

MyImageButton* OndravexProcessor::GetSwitchButton(int id) const
{
    switch (id)
    {
    case MyImageButton::bypassId:
        return bypassButton.get();
    case MyImageButton::deactivateId:
        return deactivateButton.get();
    case MyImageButton::hz60Id:
        return hz60Button.get();
    case MyImageButton::hz120Id:
        return hz120Button.get();
    case MyImageButton::eqCompId:
        return eqCompButton.get();
    default:
        return nullptr;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OndravexProcessor();
}
