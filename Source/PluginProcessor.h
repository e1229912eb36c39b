// The plug-in's audio processor: owns the instance's objects, offers the knobs to
// the host and runs the 5 ms loop that exchanges values with the unit. Audio passes
// through untouched.
#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/LoadAndSafe/SafeAndLoad.h"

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

    void timerCallback() override;

private:
    // Steps of the tick that talk to the unit, load and save presets.
    void SendKnobsScaled();
    void loadPresetFile(const std::string& path);
    void savePresetFile();
    std::string GetSerialFromDevice();
    int GetDevicePort();
    void PollDevice();
    void RememberSentValues();
    void SendAllKnobs();
    void SendChangedValues();
    void LoadDeviceValuesIntoGui();
    void initMeterTable();
    void createKnobs();

    void tick();
    void adoptNewAddress();
    void connectedStep();
    void createCheckerIfMaster();
    void startDevicePollThread();
    void startDeviceFinderThread();

    // Shared with worker threads, which may outlive this object by a few seconds.
    std::shared_ptr<ProductDescription> productDescription;
    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<SafeAndLoad> files;

    juce::AudioProcessorEditor* editor = nullptr;
    bool editorOpen = false;
    bool knobsCreated = false;
    std::atomic<bool> timerBusy{false};
    std::atomic<bool> pollThreadRunning{false};
    std::atomic<bool> stateArrived{false};
    std::atomic<bool> deviceValuesLoaded{false};
    bool deviceFinderStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndravexProcessor)
};
