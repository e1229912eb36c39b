// The plug-in's audio processor: owns the instance's objects, offers the knobs to
// the host and runs the 5 ms loop that exchanges values with the unit. Audio passes
// through untouched.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../Modules/Broadcast/Broadcast.h"
#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/GlobalData/WorkerThreads.h"
#include "../Modules/LoadAndSafe/SafeAndLoad.h"
#include "../Modules/MasterDeviceChecker/MasterDeviceChecker.h"
#include "../Modules/MouseMenue/SettingsWindows.h"
#include "../Modules/PluginCommunication/PluginCommunication.h"
#include "../Modules/TCPIP/TCPIP.h"
#include "ControlMap.h"
#include "PanelImages.h"
#include "PluginEditor.h"
#include "UnitChoiceDialogs.h"
#include "UnitLink.h"

class OndravexProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    OndravexProcessor();
    ~OndravexProcessor() override;

    const juce::String getName() const override { return "Vellacor"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    const juce::String getInputChannelName(int channelIndex) const override
    {
        return juce::String(channelIndex + 1);
    }
    const juce::String getOutputChannelName(int channelIndex) const override
    {
        return juce::String(channelIndex + 1);
    }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }

    // Index-based host parameters and the state chunk.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;
    int getNumParameters() override;
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    void setParameter(int index, float value) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void EditorClosed();
    GlobalData* GetGlobalData() { return globalData.get(); }
    ProductDescription* GetProductDescription() { return productDescription.get(); }
    // The open preferences windows; they may outlive the editor, not the instance.
    SettingsWindows& GetSettingsWindows() { return settingsWindows; }
    // The unit-choice windows; they may outlive the editor that opened them.
    UnitChoiceDialogs* GetUnitChoiceDialogs() { return unitChoiceDialogs.get(); }
    // A knob's value as the panel shows it (0 to 1), readable from any thread; 0 for an
    // index without a knob. The knob components of an editor are views of these values.
    float GetKnobValue(int index) const;
    // The user turned a knob on the panel (message thread): snapped to the knob step.
    void SetKnobValue(int index, double value);
    // The step every knob value snaps to, 0 for none; the editors' knobs take it.
    double GetKnobStep() const { return knobStep; }
    // The user's "Poti resolution": the step becomes resolution / 10000 and the stored values
    // snap to it, so the knobs show what goes to the unit and into the state.
    void ApplyKnobResolution(float resolution);
    // A restored host state still waits to be pushed to the unit.
    bool IsStateArrived() const { return stateArrived; }

    // Asks whether an existing preset file may be replaced and calls answered with 1 ("OK")
    // or 2 ("Cancel"), later and on the message thread. The default shows a dialog over `over`.
    using ReplaceQuestion = std::function<void(juce::Component* over, std::function<void(int)> answered)>;
    void SetReplaceQuestion(ReplaceQuestion question) { replaceQuestion = std::move(question); }

    void timerCallback() override;

private:
    // Steps of the tick that talk to the unit, load and save presets. None of them waits
    // for the unit: requests are queued, the unit's datagrams arrive on the link's receiver.
    void SendKnobsScaled();
    void loadPresetFile(const std::string& path);
    void savePresetFile();
    void RememberSentValues();
    void SendAllKnobs();
    int SendChangedValues();
    void LoadDeviceValuesIntoGui();
    // True when the unit's ranges are known; otherwise asks the link for them and says false.
    bool WaitForRanges();
    void applyHostValuesToKnobs();
    float knobValueForHost(int index) const;
    void storeKnobValue(int index, double value);

    // The "Root" element of the state chunk (wholeState) and of preset files, which leave out
    // the switches kept in the state only.
    std::unique_ptr<juce::XmlElement> createValuesElement(bool wholeState);
    void restoreState(const juce::XmlElement& root);
    // Applies the children of a "Root" element; returns how many knob texts were bad and
    // clears pushState when the state must not go to the unit.
    int applyValuesElement(const juce::XmlElement& root, bool wholeState, bool& pushState);
    void applyKnobValue(int index, float value);

    void tick();
    OndravexEditor::UnitServices editorServices();
    void adoptNewAddress();
    void connectedStep();
    void createCheckerIfMaster();
    void startDeviceFinderThread();

    // The unit's number for a control, from the unit's ranges; false when its row has no range.
    bool unitValueOf(int control, float& value) const;
    std::string knobRequest(const std::vector<int>& controls) const;
    bool sendIsDue() const;
    // Nothing to send or take over since the last tick: the send step can end at once.
    bool nothingChanged() const;
    void takeUnitChanges(int knob, int unitControl);
    void showUnitSwitches();
    void retryFailedControls();
    // Marks a control as showing the unit's own value, which goes back as that number.
    void rememberUnitValue(int control, float unitValue);
    // Sends a knob request over the controls that have a unit value; returns how many went.
    int sendControls(const std::vector<int>& controls);

    // First in, last out: the last instance to go joins the workers that still run.
    WorkerThreads::Owner workerOwner;
    // Shared with worker threads, which may outlive this object by a few seconds.
    std::shared_ptr<ProductDescription> productDescription;
    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<SafeAndLoad> files;
    std::shared_ptr<TCPIP> tcpip;
    std::shared_ptr<Broadcast> broadcast;
    std::shared_ptr<UnitLink> link;
    std::unique_ptr<MasterDeviceChecker> masterDeviceChecker; // only in the master, once connected
    std::unique_ptr<PluginCommunication> pluginCommunication;
    SettingsWindows settingsWindows; // message thread only
    std::unique_ptr<UnitChoiceDialogs> unitChoiceDialogs;

    juce::AudioProcessorEditor* editor = nullptr;
    std::shared_ptr<PanelImages> panelImages;
    std::atomic<bool> editorOpen{false};
    // Held by a running tick; the destructor takes it to wait for the tick's end.
    std::mutex tickMutex;
    std::atomic<bool> stateArrived{false};
    std::atomic<bool> deviceValuesLoaded{false};
    bool deviceFinderStarted = false;

    std::array<std::atomic<double>, ControlMap::knobCount> knobValues{};
    // Until the user's resolution is applied.
    std::atomic<double> knobStep{0.01};

    // Per control (knobs 0..8, switches 9..12), tick only.
    static constexpr int controlSlots = 20;
    float currentKnobValues[controlSlots] = {};
    float sentKnobValues[controlSlots] = {};
    float appliedDeviceValues[controlSlots] = {}; // by unit control: the unit value last shown
    // The unit's own number for a control whose value came from the unit and is unchanged
    // since: it goes back as that number, so connecting never alters the unit's settings.
    bool fromUnit[controlSlots] = {};
    float unitPosition[controlSlots] = {}; // the control's value when the unit reported it
    float unitNumber[controlSlots] = {};
    unsigned seenUnitVersion = 0;

    ReplaceQuestion replaceQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndravexProcessor)
};
