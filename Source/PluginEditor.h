// The plug-in's window: the unit's front panel with its knobs, switches and meter, the page
// on which the user types the unit's address, a "connecting" animation and the
// firmware-update page. It is a view: knob values live in the processor, switches and
// requests in GlobalData, and the timer brings the components in step with them.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../Modules/GlobalData/EditorPages.h"
#include "../Modules/MouseMenue/MousePopUpMenue.h"
#include "../Modules/PresetPage/PresetMain.h"
#include "CLookAndFeel.h"
#include "ClippingLed.h"
#include "Knob.h"
#include "ManuelOverWriteBtn.h"
#include "MyImageButton.h"
#include "MyRahmen.h"
#include "Nadel.h"
#include "PanelImages.h"
#include "StatusLabel.h"

class OndravexProcessor;
class CallHome;
class UpdateBoxes;
class GlobalData;
class UpdateDevice;
class ProductDescription;

class OndravexEditor : public juce::AudioProcessorEditor,
                       public juce::Timer,
                       public juce::Button::Listener,
                       public EditorPages
{
public:
    // Everything the editor asks of the world outside the process; tests replace them.
    struct UnitServices
    {
        // Starts the one-shot unit search; it sets GlobalData::deviceFinderRunning to 0 when it ends.
        std::function<void()> startDeviceSearch;
        // Writes the instance's IP file.
        std::function<void(const std::string&)> storeIp;
        // Asks the unit for its "/dinfo" page; the reply arrives on another thread.
        std::function<void(std::function<void(const std::string&)>)> readDeviceInfo;
        // Makes the firmware updater that writes its progress through the given text; its
        // check and update then run on a worker.
        std::function<std::shared_ptr<UpdateDevice>(std::function<void(const juce::String&)>)> makeUpdater;
        // A fresh update check; the editor gives it its boxes. Empty: no update checks.
        std::function<std::shared_ptr<CallHome>()> newCallHome;
        // What the right-click menu reaches out with: the page opener and the update check.
        MousePopUpMenue::Services menu;
    };

    OndravexEditor(OndravexProcessor& processor, UnitServices services);
    ~OndravexEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;

    void SetEditorState(int page);
    int GetEditorState() const { return state; }
    bool IsLoadingImages() const { return imagesLoading; }
    // The manual update check ("Search for update").
    void SearchForUpdate();

private:
    struct PageView;

    void addSwitchButtons();
    void addKnobAndFields(int index);
    void addLabel(juce::Label& label, const juce::String& text, const juce::String& id);
    juce::Label& newLabel(std::vector<std::unique_ptr<juce::Label>>& list, const juce::String& text,
                          const juce::String& id);

    // Asks for groups of pictures; those ready come at once, the others when decoded.
    void requestPictures(unsigned groups);
    void takePictures(unsigned groups);
    void picturesLoaded();
    void rescaleFront();

    void layOutFields(float s);
    void layOutSwitches(float s);
    void layOutLabels(float s);

    void turnNeedle();
    void stepLoadAnimation();
    void enableControls(bool enabled);
    void followModel();
    void syncKnobs();
    void showUnitLost();
    void showMarkers();
    void applyKnobResolution();
    void ShowDeviceMac();
    void connectingStep();
    void startWantedSearch();
    void refreshPage();
    void applyPageView(const PageView& view);

    void okClicked();
    // Starts the unit search now, or once the running one has ended.
    void searchNowOrLater();
    void startSearch();
    bool startFirmwareCheck(bool fromLoader);
    // On the worker: the check, and the update when the unit needs one; 1 updated, -5 no unit.
    static int CheckAndUpdateFirmware(UpdateDevice& updater,
                                      juce::Component::SafePointer<OndravexEditor> editor);
    void firmwareUpdateStarted();
    void firmwareCheckEnded(int result, bool fromLoader);
    std::shared_ptr<CallHome> newUpdateCheck();

    // The unit-choice windows a worker asked for open here, on the message thread.
    void openRequestedDialogs();

    OndravexProcessor& processor;
    GlobalData& globalData;
    ProductDescription& productDescription;
    UnitServices services;
    std::shared_ptr<PanelImages> images;
    std::shared_ptr<UpdateBoxes> updateBoxes;
    std::shared_ptr<CallHome> callHome;
    PresetMain presetMain{&productDescription, &globalData};

    juce::LookAndFeel_V3 okLookAndFeel;
    CLookAndFeel lookAndFeel;
    Nadel needle;
    MyRahmen meterFrame;
    Knob loadAnimation{50};
    juce::Label updateInfoLabel;
    std::vector<std::unique_ptr<juce::Label>> ipDigitLabels;
    std::vector<std::unique_ptr<juce::Label>> macLabels;
    StatusLabel statusLabel{juce::Font(15.0f).withTypefaceStyle("Regular")};
    // One a switch, in the order of ControlMap::switches.
    std::vector<std::unique_ptr<MyImageButton>> switchButtons;
    juce::TextButton presetsButton, homeButton;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<ManuelOverWriteBtn>> overwriteMarkers;
    std::vector<std::unique_ptr<juce::Label>> dialogLabels;
    std::vector<std::unique_ptr<juce::TextEditor>> ipFields;
    std::vector<std::unique_ptr<juce::TextButton>> okButtons;
    ClippingLed clipLed;
    std::unique_ptr<MousePopUpMenue> mousePopUpMenue;

    // The latest firmware check's updater; asked to stop when the editor closes.
    std::shared_ptr<UpdateDevice> updater;

    PanelImages::Pictures pictures;
    juce::Image scaledFront, scaledGreyFront;

    // Message thread only: the picture loader, the firmware check and the unit's link report
    // through the message queue or GlobalData. GlobalData::requestedPage mirrors the page.
    std::atomic<int> state{noPage};
    std::atomic<bool> repaintAll{false};
    std::atomic<bool> imagesLoading{false};
    std::atomic<bool> firmwareCheckStarted{false};
    float loadAnimationValue = 0.0f;
    // "OK" asked for a search while another was running: started once that one has ended.
    bool searchWanted = false;
    // The page whose components were set up last (-1: none yet), and whether the loading screen was.
    int pageShown = -1;
    bool loadingShown = false;
    bool presetPicturesRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndravexEditor)
};
