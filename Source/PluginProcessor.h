// The plug-in's audio processor: owns the instance's objects, offers the knobs to
// the host and runs the 5 ms loop that exchanges values with the unit. Audio passes
// through untouched.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/Broadcast/Broadcast.h"
#include "../Modules/LoadAndSafe/SafeAndLoad.h"
#include "../Modules/MasterDeviceChecker/MasterDeviceChecker.h"
#include "../Modules/PluginCommunication/PluginCommunication.h"
#include "../Modules/TCPIP/TCPIP.h"
#include "Knob.h"
#include "MyImageButton.h"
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
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    const juce::String getInputChannelName(int channelIndex) const override { return juce::String(channelIndex + 1); }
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
    // Null before the knobs exist and for an index without a knob.
    Knob* GetKnob(int index) const;
    // The switch button with that MyImageButton id, or null.
    MyImageButton* GetSwitchButton(int id) const;
    // A restored host state still waits to be pushed to the unit.
    bool IsStateArrived() const { return stateArrived; }

    // Asks whether an existing preset file may be replaced and calls answered with 1 ("OK")
    // or 2 ("Cancel"), later and on the message thread. The default shows a dialog over `over`.
    using ReplaceQuestion = std::function<void(juce::Component* over, std::function<void(int)> answered)>;
    void SetReplaceQuestion(ReplaceQuestion question) { replaceQuestion = std::move(question); }

    void timerCallback() override;

private:
    // Steps of the tick that talk to the unit, load and save presets. None of them waits
    // for the unit: requests are queued, polls and reads run on worker threads.
    void SendKnobsScaled();
    void loadPresetFile(const std::string& path);
    void savePresetFile();
    void RememberSentValues();
    void SendAllKnobs();
    int SendChangedValues();
    void LoadDeviceValuesIntoGui();
    // True when the unit's ranges are known; otherwise starts fetching them and says false.
    bool WaitForRanges();
    void createKnobs();
    void createButtons();
    void applyHostValuesToKnobs();
    float knobValueForHost(int index) const;

    // The "Root" element of the state chunk and of preset files (which leave out "Deactivate").
    std::unique_ptr<juce::XmlElement> createValuesElement(bool withDeactivate);
    void restoreState(const juce::XmlElement& root);
    // Applies the children of a "Root" element; returns how many knob texts were bad.
    int applyValuesElement(const juce::XmlElement& root, bool withDeactivate);
    void applyKnobValue(int index, float value);

    void tick();
    void adoptNewAddress();
    void connectedStep();
    void createCheckerIfMaster();
    void startDeviceFinderThread();

    // The unit's number for a control, from the unit's ranges; false when its row has no range.
    bool unitValueOf(int control, float& value) const;
    std::string knobRequest(const std::vector<int>& controls) const;
    bool sendIsDue() const;
    void takeUnitChanges(int knob, int unitControl);
    void showUnitSwitches();
    void retryFailedControls();

    // Shared with worker threads, which may outlive this object by a few seconds.
    std::shared_ptr<ProductDescription> productDescription;
    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<SafeAndLoad> files;
    std::shared_ptr<TCPIP> tcpip;
    std::shared_ptr<Broadcast> broadcast;
    std::shared_ptr<UnitLink> link;
    std::unique_ptr<MasterDeviceChecker> masterDeviceChecker; // only in the master, once connected
    std::unique_ptr<PluginCommunication> pluginCommunication;

    juce::AudioProcessorEditor* editor = nullptr;
    bool editorOpen = false;
    std::atomic<bool> knobsCreated{false}; // read by host threads in the parameter calls
    std::atomic<bool> timerBusy{false};
    std::atomic<bool> stateArrived{false};
    std::atomic<bool> deviceValuesLoaded{false};
    bool deviceFinderStarted = false;

    // Per control (knobs 0..8, switches 9..12), message thread only.
    static constexpr int controlSlots = 20;
    float currentKnobValues[controlSlots] = {};
    float sentKnobValues[controlSlots] = {};
    float appliedDeviceValues[controlSlots] = {}; // by unit control: the unit value last shown
    // The unit's own number for a control whose value came from the unit and is unchanged
    // since: it goes back as that number, so connecting never alters the unit's settings.
    bool fromUnit[controlSlots] = {};
    float unitNumber[controlSlots] = {};

    std::unique_ptr<MyImageButton> bypassButton, hz60Button, hz120Button, eqCompButton, deactivateButton;
    std::vector<std::unique_ptr<Knob>> knobs; // filled once, before knobsCreated is raised
    ReplaceQuestion replaceQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndravexProcessor)
};
