/*
 * Shows the unit's front panel and moves between its pages. The constructor builds the components,
 * asks for the pictures and starts a timer; each tick copies the shared GlobalData and processor
 * values into the components and acts on request flags set in GlobalData. Page changes go through
 * SetEditorState, and refreshPage then applies the matching set of visible components. Picture
 * decoding, firmware checks and the MAC query answer through the message queue and reach the
 * editor by a SafePointer, so an answer after closing is dropped.
 */
#include "PluginEditor.h"

#include <cmath>
#include <utility>

#include "../Modules/CallHome/CallHome.h"
#include "../Modules/CallHome/UpdateBoxes.h"
#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/GlobalData/WorkerThreads.h"
#include "../Modules/UpdateDevice/UpdateDevice.h"
#include "PluginProcessor.h"
#include "UnitAddressText.h"

namespace
{
constexpr int editorWidth = 800;
constexpr int editorHeight = 145;
// Holds until a tick saves changed GUI settings and restarts the timer with
// globalData.framePeriod.
constexpr int firstTimerPeriodMs = 20;
constexpr float loadAnimationStep = 0.004f;
constexpr int okButtonCount = 2;
constexpr int addressFieldCount = 4;
constexpr int dialogLabelCount = 5;
constexpr int addressDialogText = 2;
// Knob slots the tick looks at; the one after the last knob carries the clip LED.
constexpr int clipSlot = 9;

// A panel value v at size factor s: v * s + v in single precision, truncated.
int scaled(int v, float s)
{
    // 145 at 0.5 is 217.5 and gives 217. Each coordinate is truncated by itself, so the gaps
    // between neighbouring boxes can differ by a pixel.
    return static_cast<int>(static_cast<float>(v) * s + static_cast<float>(v));
}

juce::Rectangle<int> scaledBox(int x, int y, int w, int h, float s)
{
    return {scaled(x, s), scaled(y, s), scaled(w, s), scaled(h, s)};
}

// a + b * s truncated: the address and MAC labels move a little more than they grow.
int offsetScaled(int a, int b, float s)
{
    return static_cast<int>(static_cast<float>(a) + static_cast<float>(b) * s);
}
} // namespace

// Which components a page shows. Components not named here are hidden on every page,
// apart from the markers and the clip LED, which the main page shows on request.
struct OndravexEditor::PageView
{
    bool animation, panel, address, presets, firmware;
};

OndravexEditor::OndravexEditor(OndravexProcessor& owner, UnitServices unitServices)
    : juce::AudioProcessorEditor(owner), processor(owner), globalData(*owner.GetGlobalData()),
      productDescription(*owner.GetProductDescription()), services(std::move(unitServices)),
      images(PanelImages::Shared()), updateBoxes(std::make_shared<UpdateBoxes>())
{
    // Set before anything can look at it: the loading screen shows until the pictures are in.
    imagesLoading = true;
    globalData.requestedPage = state.load();
    // A loss before this editor opened is no change it shows: its first page follows `connected`.
    globalData.unitLostRequest = false;

    // Later children lie on top: the needle is added before the frame, so the bezel covers
    // whatever swings beyond its window.
    needle.setComponentID("needle");
    addAndMakeVisible(needle);
    meterFrame.setComponentID("meterFrame");
    addAndMakeVisible(meterFrame);

    loadAnimation.setComponentID("loadAnimation");
    loadAnimation.setRange(0.0, 1.0);
    loadAnimation.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    loadAnimation.setInterceptsMouseClicks(false, false);

    updateInfoLabel.setText("label text", juce::dontSendNotification);
    updateInfoLabel.setFont(juce::Font(15.0f));
    updateInfoLabel.setJustificationType(juce::Justification::centredLeft);
    updateInfoLabel.setComponentID("updateInfoLabel");
    addChildComponent(updateInfoLabel);

    const char* digitTexts[] = {"1 9 2\n", "1 6 8\n", "1 7 8\n", "1 0 1"};
    for (int i = 0; i < addressFieldCount; ++i)
        newLabel(ipDigitLabels, digitTexts[i], "ipDigitLabel" + juce::String(i));
    const char* macTexts[] = {"A B", "C D\n", "E F", "G H", "I J", "K L"};
    for (int i = 0; i < 5; ++i)
        newLabel(macLabels, macTexts[i], "macLabel" + juce::String(i));
    statusLabel.setJustificationType(juce::Justification::topLeft);
    // Display only: where it reaches over the address fields, clicks go through.
    statusLabel.setInterceptsMouseClicks(false, false);
    statusLabel.setComponentID("statusLabel");
    addAndMakeVisible(statusLabel);
    newLabel(macLabels, macTexts[5], "macLabel5");

    addAndMakeVisible(loadAnimation);
    presetMain.setComponentID("presetMain");
    addChildComponent(presetMain);
    addSwitchButtons();

    presetsButton.setButtonText("Presets");
    homeButton.setButtonText("Home");
    presetsButton.setComponentID("presetsButton");
    homeButton.setComponentID("homeButton");
    for (auto* button : {&presetsButton, &homeButton})
    {
        button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                  juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->addListener(this);
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::black);
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible(*button);
    }
    presetsButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffbababa));
    homeButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffababab));

    for (int i = 0; i < productDescription.knobCount; ++i)
        addKnobAndFields(i);

    clipLed.setComponentID("clipLed");
    addChildComponent(clipLed);

    // "Search for update" runs this editor's manual check; after the editor it does nothing.
    auto menuServices = services.menu;
    menuServices.searchForUpdate = [safe = juce::Component::SafePointer<OndravexEditor>(this)]
    {
        if (auto* editor = safe.getComponent())
            editor->SearchForUpdate();
    };
    mousePopUpMenue = std::make_unique<MousePopUpMenue>(&globalData, &productDescription,
                                                        processor.GetSettingsWindows(), menuServices);
    addMouseListener(mousePopUpMenue.get(), true);

    // Pictures already decoded for another editor are taken inside this call, while the width is
    // still 0. rescaleFront then does nothing; the layout that setSize starts makes the scaled
    // front.
    requestPictures(PanelImages::animation | PanelImages::panel);
    // Needs every component in place, as it runs resized(), which replaces this size with the one
    // that belongs to globalData.size.
    setSize(editorWidth, 219);

    // The worker keeps the check alive; an answer after the editor closed shows nothing.
    callHome = newUpdateCheck();
    if (callHome != nullptr)
        WorkerThreads::start([check = callHome] { check->calling(); });

    refreshPage();
    startTimer(firstTimerPeriodMs);
}

std::shared_ptr<CallHome> OndravexEditor::newUpdateCheck()
{
    auto check = services.newCallHome ? services.newCallHome() : nullptr;
    // Set before the check is handed out, since a box could be raised as soon as it runs.
    if (check != nullptr)
        check->showBox = UpdateBoxes::PosterFor(updateBoxes);
    return check;
}

void OndravexEditor::SearchForUpdate()
{
    if (auto check = newUpdateCheck())
        check->ManuelUpdate();
}

OndravexEditor::~OndravexEditor()
{
    // Nothing waits here: the picture loader and the firmware check report through
    // SafePointers, and everything they use is shared with them.
    stopTimer();
    // Only a request: the worker has its own pointer to the job and may outlive the editor.
    if (updater != nullptr)
        updater->RequestStop();
    // Must happen while mousePopUpMenue is alive: the members go before the Component base, which
    // would keep a dangling pointer.
    removeMouseListener(mousePopUpMenue.get());
    processor.EditorClosed();
}

juce::Label& OndravexEditor::newLabel(std::vector<std::unique_ptr<juce::Label>>& list,
                                      const juce::String& text, const juce::String& id)
{
    auto& label = *list.emplace_back(std::make_unique<juce::Label>("new label", text));
    label.setFont(juce::Font("Courier New", 7.0f, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setColour(juce::Label::outlineColourId, juce::Colour(0x00ffffff));
    label.setComponentID(id);
    addAndMakeVisible(label);
    return label;
}

// Button i stands for ControlMap::switches[i]; takePictures, layOutSwitches and enableControls
// rely on this order.
void OndravexEditor::addSwitchButtons()
{
    // Their images come with the panel's pictures.
    for (const auto& sw : ControlMap::switches)
    {
        auto& button = *switchButtons.emplace_back(std::make_unique<MyImageButton>(globalData, sw.buttonId));
        button.setComponentID(sw.componentId);
        button.SyncWithModel();
        addAndMakeVisible(button);
    }
}

// Besides knob and marker, the first calls also make the dialog labels (i below 5), address fields
// (below 4) and OK buttons (below 2). okClicked reads all four fields, so the product needs at
// least four knobs.
void OndravexEditor::addKnobAndFields(int i)
{
    auto& knob = *knobs.emplace_back(std::make_unique<Knob>(i));
    // Range and step come before the value, because the slider snaps a value to the step in force
    // when it is set.
    knob.setRange(0.0, 1.0, processor.GetKnobStep());
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setValue(processor.GetKnobValue(i), juce::dontSendNotification);
    // Only the user's own turns notify; the tick moves the knob without notification.
    knob.onValueChange = [this, i] { processor.SetKnobValue(i, knobs[static_cast<size_t>(i)]->getValue()); };
    knob.setComponentID("knob" + juce::String(i));
    addAndMakeVisible(knob);

    auto& marker = *overwriteMarkers.emplace_back(std::make_unique<ManuelOverWriteBtn>(i));
    marker.setComponentID("marker" + juce::String(i));
    addChildComponent(marker);

    if (i < dialogLabelCount)
    {
        auto& label = *dialogLabels.emplace_back(
            std::make_unique<juce::Label>("new label", productDescription.dialogTexts[i]));
        label.setJustificationType(juce::Justification::centred);
        label.setColour(juce::Label::textColourId, juce::Colours::black);
        label.setComponentID("dialogLabel" + juce::String(i));
        addAndMakeVisible(label);
    }
    if (i < addressFieldCount)
    {
        auto& field = *ipFields.emplace_back(std::make_unique<juce::TextEditor>("IPAdresse"));
        field.setMultiLine(false);
        field.setReturnKeyStartsNewLine(false);
        field.setReadOnly(false);
        field.setCaretVisible(true);
        field.setInputRestrictions(3, "0123456789");
        field.setColour(juce::TextEditor::textColourId, juce::Colours::black);
        field.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x40000000));
        field.setColour(juce::TextEditor::outlineColourId, juce::Colours::black);
        field.setColour(juce::TextEditor::shadowColourId, juce::Colour(0x38000000));
        field.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
        field.setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
        field.setComponentID("ipField" + juce::String(i));
        addAndMakeVisible(field);
    }
    if (i < okButtonCount)
    {
        auto& ok = *okButtons.emplace_back(std::make_unique<juce::TextButton>(juce::String(), "OK"));
        ok.setButtonText("OK");
        ok.setLookAndFeel(&okLookAndFeel);
        ok.addListener(this);
        ok.setComponentID("okButton" + juce::String(i));
        addAndMakeVisible(ok);
    }
}

void OndravexEditor::requestPictures(unsigned groups)
{
    juce::Component::SafePointer<OndravexEditor> safe(this);
    // Two ways lead to takePictures: groups that are ready now are taken below, the others from
    // the callback when they arrive. No group takes both.
    const auto ready = images->Request(groups,
                                       [safe](PanelImages::Group arrived)
                                       {
                                           if (auto* editor = safe.getComponent())
                                               editor->takePictures(arrived);
                                       });
    if (ready != 0)
        takePictures(ready);
}

// groups may hold several bits, as when a second editor opens with everything decoded. Only the
// panel group ends the loading screen, so the method leaves before that part for the others.
void OndravexEditor::takePictures(unsigned groups)
{
    pictures = images->GetPictures();
    if ((groups & PanelImages::animation) != 0)
    {
        loadAnimation.SetFilmStrip(pictures.loadAnimation, PanelImages::FramesOf(pictures.loadAnimation));
        loadAnimation.repaint();
    }
    if ((groups & PanelImages::presets) != 0)
        presetMain.SetPictures(pictures.presetPage, pictures.folderIcon);
    if ((groups & PanelImages::panel) == 0)
        return;
    for (auto& knob : knobs)
    {
        knob->SetFilmStrip(pictures.knobStrip, PanelImages::FramesOf(pictures.knobStrip));
        knob->repaint();
    }
    // A switch at 1 shows its first image: the dark lamp, the lever pointing down.
    for (size_t i = 0; i < switchButtons.size(); ++i)
    {
        if (ControlMap::switches[i].look == ControlMap::ButtonLook::lamp)
            switchButtons[i]->SetImages(pictures.lampDark, pictures.lampLit);
        else
            switchButtons[i]->SetImages(pictures.leverDown, pictures.leverUp);
    }
    meterFrame.SetBezel(pictures.bezel);
    // Before picturesLoaded, which may turn to a page whose paint draws the scaled front.
    rescaleFront();
    picturesLoaded();
}

// Ends the loading screen, or leaves that to firmwareCheckEnded when a unit is connected and its
// check starts here. If a tick already started the check, startFirmwareCheck returns false and
// loading ends at once: on the update page if the update is running, else on the connecting page,
// where connectingStep goes on to the main or no-unit page.
void OndravexEditor::picturesLoaded()
{
    if (globalData.connected && startFirmwareCheck(true))
        return; // the check's end finishes loading
    if (state != firmwareUpdate)
        SetEditorState(connecting);
    imagesLoading = false;
    refreshPage();
}

void OndravexEditor::rescaleFront()
{
    // Resampled once per size, so that a paint only copies pixels.
    if (!pictures.front.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;
    const int w = scaled(editorWidth, globalData.size);
    const int h = scaled(editorHeight, globalData.size);
    if (scaledFront.getWidth() == w && scaledFront.getHeight() == h)
        return;
    scaledFront = pictures.front.rescaled(w, h, juce::Graphics::highResamplingQuality);
    // Greyed at the shown size: a full-size grey copy would cost megabytes for the same look.
    scaledGreyFront = scaledFront.createCopy();
    scaledGreyFront.desaturate();
}

void OndravexEditor::resized()
{
    // The size factor decides, not the bounds the host gives: any other size is replaced, and the
    // nested resized() then finds it matching and does the layout.
    const float s = globalData.size;
    const int width = scaled(editorWidth, s);
    const int height = scaled(editorHeight, s);
    if (getWidth() != width || getHeight() != height)
    {
        setSize(width, height); // lays out again from there
        return;
    }
    loadAnimation.setBounds(scaledBox(350, 10, 100, 100, s));
    const auto& p = productDescription;
    for (int i = 0; i < p.knobCount; ++i)
    {
        const auto index = static_cast<size_t>(i);
        knobs[index]->setBounds(scaledBox(p.knobX[i], p.knobY[i], p.knobW[i], p.knobH[i], s));
        overwriteMarkers[index]->SetScale(s);
        overwriteMarkers[index]->setBounds(scaledBox(p.labelX[i], p.labelY[i], p.labelW[i], p.labelH[i], s));
    }
    layOutFields(s);
    layOutSwitches(s);
    clipLed.SetScale(s);
    clipLed.setBounds(scaledBox(460, 103, 15, 15, s));
    presetsButton.setBounds(scaledBox(745, 5, 50, 15, s));
    homeButton.setBounds(scaledBox(745, 5, 50, 15, s));
    layOutLabels(s);
    updateInfoLabel.setBounds(scaledBox(306, 168, 160, 24, s));
    // Left of the animation, the editor's whole height: the longest progress text fits.
    statusLabel.setBounds(scaledBox(10, 2, 330, 141, s));
    presetMain.setScale(s);
    presetMain.setBounds(scaledBox(0, 0, editorWidth, 219, s));

    // The needle stands in the bezel's window and turns about the middle of its bottom edge.
    const int needleWidth = s < 1.0f ? 1 : static_cast<int>(1.0f + s);
    // The old rotation is cleared first, and turnNeedle derives a new one from the bounds set
    // here. Their x of 614 is the middle of the frame, which starts at 564 and is 100 wide.
    needle.setTransform({});
    needle.setBounds(scaled(614, s), scaled(21, s), needleWidth, scaled(37, s));
    turnNeedle();
    meterFrame.setBounds(scaled(564, s), -scaled(5, s), scaled(100, s), scaled(100, s));

    rescaleFront();
    repaintAll = true;
}

void OndravexEditor::layOutFields(float s)
{
    const auto& p = productDescription;
    for (size_t i = 0; i < dialogLabels.size(); ++i)
        dialogLabels[i]->setBounds(scaledBox(p.dialogX[i], p.dialogY[i], p.dialogW[i], p.dialogH[i], s));
    for (size_t i = 0; i < ipFields.size(); ++i)
    {
        auto& field = *ipFields[i];
        // A TextEditor applies a new font only to text inserted afterwards, so the text is taken
        // out and put back. The false in setText sends no change message.
        const auto text = field.getText();
        field.clear();
        field.setBounds(scaledBox(p.buttonX[i], p.buttonY[i], p.buttonW[i], p.buttonH[i], s));
        field.setFont(juce::Font(juce::jlimit(0.1f, 10000.0f, 14.0f * (1.0f + s))));
        field.setText(text, false);
        field.repaint();
    }
    for (size_t i = 0; i < okButtons.size(); ++i)
        okButtons[i]->setBounds(scaledBox(p.okButtonX[i], p.okButtonY[i], p.okButtonW[i], p.okButtonH[i], s));
}

void OndravexEditor::layOutSwitches(float s)
{
    for (size_t i = 0; i < switchButtons.size(); ++i)
    {
        const auto& sw = ControlMap::switches[i];
        switchButtons[i]->setBounds(scaledBox(sw.panelX, sw.panelY, sw.panelSize, sw.panelSize, s));
        // The knobs are added after the switches and page buttons and would lie over them. The
        // false leaves the keyboard focus where it is.
        switchButtons[i]->toFront(false);
    }
    presetsButton.toFront(false);
    homeButton.toFront(false);
}

void OndravexEditor::layOutLabels(float s)
{
    const int digitX[][2] = {{347, 351}, {374, 378}, {400, 404}, {428, 432}};
    const int macX[][2] = {{341, 343}, {362, 364}, {382, 384}, {402, 404}, {422, 424}, {442, 444}};
    const juce::Font font("Courier New", 6.0f * (1.0f + s), juce::Font::plain);
    for (size_t i = 0; i < ipDigitLabels.size(); ++i)
    {
        ipDigitLabels[i]->setBounds(offsetScaled(digitX[i][0], digitX[i][1], s), scaled(27, s), scaled(90, s),
                                    scaled(40, s));
        ipDigitLabels[i]->setFont(font);
    }
    for (size_t i = 0; i < macLabels.size(); ++i)
    {
        macLabels[i]->setBounds(offsetScaled(macX[i][0], macX[i][1], s), scaled(84, s), scaled(40, s),
                                scaled(30, s));
        macLabels[i]->setFont(font);
    }
}

void OndravexEditor::paint(juce::Graphics& g)
{
    const int page = state;
    if (imagesLoading || page != mainPage)
        g.fillAll(juce::Colours::white);
    if (imagesLoading)
        return;
    const float s = globalData.size;
    if (page == mainPage)
    {
        const auto& front = globalData.deactivate ? scaledGreyFront : scaledFront;
        g.drawImageAt(front, 0, 0);
    }
    else if (page == noUnit && pictures.sadFace.isValid())
    {
        const auto area = juce::Rectangle<float>(360.0f, 10.0f, 80.0f, 80.0f) * (1.0f + s);
        g.drawImage(pictures.sadFace, area, juce::RectanglePlacement::stretchToFit);
    }
}

// Sets state before refreshPage reads it. repaintAll makes refreshPage apply the view even if the
// page is the one already shown, which restores components changed in between. While the loading
// screen is up, the page is only remembered and appears once imagesLoading is false.
void OndravexEditor::SetEditorState(int page)
{
    globalData.requestedPage = page;
    state = page;
    repaintAll = true;
    if (page == mainPage)
        globalData.repaintRequest = true;
    refreshPage();
}

void OndravexEditor::openRequestedDialogs()
{
    if (auto* dialogs = processor.GetUnitChoiceDialogs())
        dialogs->OpenRequested();
}

// The early returns set what goes on in each condition. A deactivated plug-in still turns the
// needle, follows the values and can be woken; while pictures load, only the animation and the
// start of the firmware check are added. The request flags further down are not touched by those
// ticks, so they wait for the first full one.
void OndravexEditor::timerCallback()
{
    turnNeedle();
    followModel();
    // This flag only redraws. A changed size factor is applied by resized(), through
    // layoutRequest.
    if (globalData.resizeRequest.exchange(false))
    {
        repaintAll = true;
        repaint();
    }
    const bool deactivated = globalData.deactivate;
    enableControls(!deactivated);
    if (deactivated)
        return;
    if (globalData.connected)
        startFirmwareCheck(false);
    if (imagesLoading)
    {
        stepLoadAnimation();
        refreshPage();
        return;
    }
    if (globalData.repaintRequest.exchange(false))
        repaint();
    if (globalData.SaveGuiSettingsIfDirty())
        startTimer(globalData.framePeriod);
    if (globalData.layoutRequest.exchange(false))
        resized();
    openRequestedDialogs();
    syncKnobs();
    showUnitLost();
    switch (state)
    {
    case connecting:
        connectingStep();
        break;
    case mainPage:
        ShowDeviceMac();
        applyKnobResolution();
        showMarkers();
        break;
    case firmwareUpdate:
        stepLoadAnimation();
        break;
    default:
        break;
    }
    refreshPage();
}

// The request is taken off before the page is tested. A loss during the preset page is therefore
// used up and does not appear after Home; a unit that is back by this tick shows no loss either.
void OndravexEditor::showUnitLost()
{
    // Only the main page gives way to the no-unit page; on any other page nothing changes.
    if (globalData.unitLostRequest.exchange(false) && state == mainPage && !globalData.connected)
        SetEditorState(noUnit);
}

void OndravexEditor::turnNeedle()
{
    // The value divided by pi is the angle in radians, clockwise from upright: 3.14 turns the
    // needle by about 1 radian, 0 leaves it standing.
    const auto angle = static_cast<float>(static_cast<double>(globalData.needleValue.load()) /
                                          juce::MathConstants<double>::pi);
    // getBounds() ignores the transform, so the rotations do not add up from tick to tick.
    const auto b = needle.getBounds().toFloat();
    needle.setTransform(
        juce::AffineTransform::rotation(angle, b.getX() + b.getWidth() * 0.5f, b.getBottom()));
}

void OndravexEditor::stepLoadAnimation()
{
    // One run takes about 250 ticks of 0.004, five seconds at 20 ms, then starts again.
    if (loadAnimationValue >= 1.0f || loadAnimationValue < 0.0f)
        loadAnimationValue = 0.0f;
    loadAnimation.setValue(loadAnimationValue, juce::sendNotificationAsync);
    loadAnimationValue += loadAnimationStep;
}

void OndravexEditor::enableControls(bool enabled)
{
    for (auto& knob : knobs)
        knob->setEnabled(enabled);
    // Only the sent switches: Deactivate stays usable, it wakes the plug-in.
    for (size_t i = 0; i < static_cast<size_t>(ControlMap::sentSwitchCount); ++i)
        switchButtons[i]->setEnabled(enabled);
    presetsButton.setEnabled(enabled);
}

// Pulls values from GlobalData and the processor into the components without notifying, so nothing
// is sent back. Called in each tick, also while deactivated, which is how the switches turn grey.
void OndravexEditor::followModel()
{
    for (auto& button : switchButtons)
        button->SyncWithModel();
    const double step = processor.GetKnobStep();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        if (knob.getInterval() != step)
            knob.setRange(0.0, 1.0, step);
        const double value = processor.GetKnobValue(static_cast<int>(i));
        if (!knob.IsDragging() && knob.getValue() != value)
            knob.setValue(value, juce::dontSendNotification);
    }
}

void OndravexEditor::syncKnobs()
{
    // A host value becomes the processor's value as if the user had turned the knob, so the
    // processor sends it on. A knob held by the mouse keeps its position; the host's next
    // change after release reaches it.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (globalData.knobChanged[i].exchange(false) && !knobs[i]->IsDragging())
        {
            processor.SetKnobValue(static_cast<int>(i), globalData.knobValues[i]);
            knobs[i]->setValue(processor.GetKnobValue(static_cast<int>(i)), juce::dontSendNotification);
        }
}

// Runs only in main page ticks; applyPageView hides markers and LED on the other pages. Slot 9 of
// knobValues is no knob but the LED's state: any value other than 0 lights it.
void OndravexEditor::showMarkers()
{
    for (size_t i = 0; i < overwriteMarkers.size(); ++i)
        overwriteMarkers[i]->setVisible(globalData.knobTouched[i]);
    clipLed.setVisible(globalData.knobValues[clipSlot] != 0.0f);
}

void OndravexEditor::applyKnobResolution()
{
    if (!globalData.knobResolutionChanged.exchange(false))
        return;
    processor.ApplyKnobResolution(globalData.knobResolution);
    followModel();
}

// Asks the unit once per request: the exchange clears the flag whether or not there is a service.
// The reply is copied into a message, because labels may only be touched on the message thread,
// and the editor's existence is tested there. A reply that cannot be parsed leaves the labels as
// they were.
void OndravexEditor::ShowDeviceMac()
{
    if (!globalData.deviceInfoRequest.exchange(false) || !services.readDeviceInfo)
        return;
    juce::Component::SafePointer<OndravexEditor> safe(this);
    services.readDeviceInfo(
        [safe](const std::string& reply)
        {
            juce::MessageManager::callAsync(
                [safe, reply]
                {
                    std::array<std::string, 6> texts;
                    auto* editor = safe.getComponent();
                    if (editor == nullptr || !ParseDeviceMac(reply, texts))
                        return;
                    for (size_t k = 0; k < texts.size(); ++k)
                        editor->macLabels[k]->setText(texts[k], juce::dontSendNotification);
                });
        });
}

// Leaves the connecting page once the search is over. A postponed search goes first: until it has
// started, connected and deviceSearchPending may still tell the outcome of the one before.
void OndravexEditor::connectingStep()
{
    stepLoadAnimation();
    if (searchWanted)
    {
        startWantedSearch();
        return;
    }
    if (globalData.deviceSearchPending)
        return;
    SetEditorState(globalData.connected ? mainPage : noUnit);
    globalData.repaintRequest = true;
}

void OndravexEditor::startWantedSearch()
{
    // A dialog of the search that ended is answered first.
    const bool unitChoiceWaits = globalData.deviceDialogOpen || globalData.moreThanOneRequest ||
                                 globalData.chooseDeviceRequest || globalData.oneOtherDeviceRequest ||
                                 globalData.allOccupiedRequest;
    // 0 means no finder runs; the exchange claims it by writing 1. The waiting dialog is tested
    // first, since a claim followed by a return would block later searches.
    int idle = 0;
    if (unitChoiceWaits || !globalData.deviceFinderRunning.compare_exchange_strong(idle, 1))
        return;
    searchWanted = false;
    // The search that ended may have marked the search done after "OK" asked for this one.
    globalData.connected = false;
    globalData.deviceSearchPending = true;
    startSearch();
}

// Cheap when nothing changed, so it can be called from each tick. While loading, a new page does
// not count as a change; the end of loading does, through loadingShown, and then the page reached
// meanwhile is shown.
void OndravexEditor::refreshPage()
{
    static constexpr PageView loadingView{true, false, false, false, false};
    static constexpr std::pair<int, PageView> views[] = {
        {connecting, {true, false, false, false, false}},    {mainPage, {false, true, false, false, false}},
        {noUnit, {false, false, true, false, false}},        {presetPage, {false, false, false, true, false}},
        {firmwareUpdate, {true, false, false, false, true}},
    };
    const bool loading = imagesLoading;
    const int page = state;
    const bool changed = loading != loadingShown || (!loading && page != pageShown);
    if (!changed && !repaintAll.exchange(false))
        return;
    // The test above skips the exchange when changed is already true, so the flag is cleared here
    // for that case; otherwise the next tick would apply the page again.
    repaintAll = false;
    if (loading)
    {
        applyPageView(loadingView);
        loadingShown = true;
        pageShown = -1;
        repaint();
        return;
    }
    // Page 1 lasts a moment and page 0 has no view: the components stay as they are.
    for (const auto& [number, view] : views)
        if (number == page)
        {
            applyPageView(view);
            // An empty text keeps an old update message from showing up on a later no-unit page,
            // where applyPageView shows the label whenever it has text.
            if (page == mainPage)
                statusLabel.setText({}, juce::dontSendNotification);
            break;
        }
    loadingShown = false;
    pageShown = page;
    repaint();
}

void OndravexEditor::applyPageView(const PageView& view)
{
    loadAnimation.setVisible(view.animation);
    for (auto& knob : knobs)
        knob->setVisible(view.panel);
    for (auto& button : switchButtons)
        button->setVisible(view.panel);
    needle.setVisible(view.panel);
    meterFrame.setVisible(view.panel);
    presetsButton.setVisible(view.panel);
    if (!view.panel)
    {
        for (auto& marker : overwriteMarkers)
            marker->setVisible(false);
        clipLed.setVisible(false);
    }
    for (auto& field : ipFields)
        field->setVisible(view.address);
    for (size_t i = 0; i < okButtons.size(); ++i)
        okButtons[i]->setVisible(view.address && i == 0);
    for (size_t i = 0; i < dialogLabels.size(); ++i)
        dialogLabels[i]->setVisible(view.address && i == addressDialogText);
    homeButton.setVisible(view.presets);
    presetMain.setVisible(view.presets);
    // Its pictures are decoded the first time the page is shown.
    if (view.presets && !presetPicturesRequested)
    {
        // Each request would add another listener, or take the pictures again, so it is made once
        // per editor.
        presetPicturesRequested = true;
        requestPictures(PanelImages::presets);
    }
    const bool loading = imagesLoading;
    // A failed update's last text stays beside the no-unit page's question.
    const bool failedUpdateText = view.address && statusLabel.getText().isNotEmpty();
    statusLabel.setVisible(view.firmware || loading || failedUpdateText);
    if (view.firmware)
    {
        statusLabel.setColour(juce::Label::textColourId, juce::Colours::black);
        statusLabel.toFront(false);
    }
    updateInfoLabel.setVisible(view.firmware);
    for (auto& label : ipDigitLabels)
        label->setVisible(false);
    for (auto& label : macLabels)
        label->setVisible(false);
}

void OndravexEditor::buttonClicked(juce::Button* button)
{
    if (button == okButtons[0].get())
        okClicked();
    else if (button == &presetsButton)
        SetEditorState(presetPage);
    else if (button == &homeButton)
    {
        globalData.repaintRequest = true;
        SetEditorState(mainPage);
    }
}

// A bad field gets the focus and nothing else happens. A complete address is kept, stored and
// searched for. Without a complete address the master starts a search itself, while another
// instance only raises ipListRequest and waits on the connecting page for deviceSearchPending to
// end.
void OndravexEditor::okClicked()
{
    std::array<std::string, addressFieldCount> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = ipFields[i]->getText().toStdString();
    const auto entry = ReadAddressFields(texts);
    if (entry.kind == AddressEntry::badOctet)
    {
        ipFields[static_cast<size_t>(entry.badField)]->grabKeyboardFocus();
        return;
    }
    if (entry.kind == AddressEntry::complete)
    {
        globalData.SetIp(entry.address);
        if (services.storeIp)
            services.storeIp(entry.address);
        SetEditorState(addressTaken);
        searchNowOrLater();
    }
    else if (globalData.isMaster)
        searchNowOrLater();
    else
    {
        globalData.connected = false;
        globalData.deviceSearchPending = true;
        globalData.ipListRequest = true; // the master sends its list of units
    }
    SetEditorState(connecting);
}

// Both flags are set before the search can start, so that its results are not overwritten and
// connectingStep does not act on the old ones. compare_exchange_strong turns deviceFinderRunning
// from 0 to 1 for one caller; when it is 1 already, searchWanted leaves the start to
// connectingStep.
void OndravexEditor::searchNowOrLater()
{
    globalData.connected = false;
    globalData.deviceSearchPending = true;
    int idle = 0;
    if (globalData.deviceFinderRunning.compare_exchange_strong(idle, 1))
        startSearch();
    else
        searchWanted = true; // the running search may be past its last look at the new request
}

// Call it only after claiming deviceFinderRunning. Without a search service the claim is given
// back, or later searches would wait for ever.
void OndravexEditor::startSearch()
{
    if (services.startDeviceSearch)
        services.startDeviceSearch();
    else
        globalData.deviceFinderRunning = 0;
}

// Starts the check at most once per editor and returns true only for the call that did. The true
// tells picturesLoaded to keep the loading screen until firmwareCheckEnded. fromLoader travels
// with the result, so only a check started by the loader ends the loading there.
bool OndravexEditor::startFirmwareCheck(bool fromLoader)
{
    bool notStarted = false;
    if (!firmwareCheckStarted.compare_exchange_strong(notStarted, true))
        return false;
    if (updater != nullptr)
        updater->RequestStop();
    updater = services.makeUpdater ? services.makeUpdater(UpdateDevice::LabelStatus(statusLabel)) : nullptr;
    juce::Component::SafePointer<OndravexEditor> safe(this);
    // Goes through the message queue even when no worker could be started, so firmwareCheckEnded
    // runs only after this method has returned.
    const auto ended = [safe, fromLoader](int result)
    {
        juce::MessageManager::callAsync(
            [safe, result, fromLoader]
            {
                if (auto* editor = safe.getComponent())
                    editor->firmwareCheckEnded(result, fromLoader);
            });
    };
    // Never run on the message thread instead: an update takes minutes. Without a worker the
    // unit counts as up to date until the next editor.
    if (!WorkerThreads::start(
            [job = updater, safe, ended]
            { ended(job != nullptr ? CheckAndUpdateFirmware(*job, safe) : UpdateDevice::upToDate); }))
        ended(UpdateDevice::upToDate);
    return true;
}

// Runs on the worker, so it touches the editor only through posted messages. An update that fails
// comes back as noAnswer and leads to the no-unit page; a check result other than updateNeeded is
// passed on unchanged.
int OndravexEditor::CheckAndUpdateFirmware(UpdateDevice& job,
                                           juce::Component::SafePointer<OndravexEditor> safe)
{
    const int check = job.checkDalmoricFirmware();
    if (check != UpdateDevice::updateNeeded)
        return check;
    // Posted before the update begins, so the update page opens ahead of the message with the
    // result.
    juce::MessageManager::callAsync(
        [safe]
        {
            if (auto* editor = safe.getComponent())
                editor->firmwareUpdateStarted();
        });
    return job.updateFirmware() == UpdateDevice::updated ? UpdateDevice::updated : UpdateDevice::noAnswer;
}

void OndravexEditor::firmwareUpdateStarted()
{
    // The update's own page, with its texts, replaces the loading screen while it runs.
    imagesLoading = false;
    // Comes after imagesLoading is false, or refreshPage would apply the loading view instead of
    // this page. If panel pictures are still being decoded, picturesLoaded later leaves the page
    // as it is.
    SetEditorState(firmwareUpdate);
    statusLabel.setVisible(true);
}

// A check started by a tick changes the page only for updated and noAnswer; upToDate leaves the
// user where they are. One started by the loader also has to finish loading: upToDate then sets
// connected, asks for the MAC through deviceInfoRequest and opens the main page, while noAnswer
// ends on the no-unit page.
void OndravexEditor::firmwareCheckEnded(int result, bool fromLoader)
{
    if (result == UpdateDevice::updated)
    {
        globalData.repaintRequest = true;
        SetEditorState(mainPage);
    }
    else if (result == UpdateDevice::noAnswer)
        SetEditorState(noUnit);
    if (!fromLoader)
        return;
    if (result != UpdateDevice::noAnswer)
    {
        globalData.connected = true;
        globalData.deviceInfoRequest = true;
        if (state != firmwareUpdate)
            SetEditorState(mainPage);
    }
    // The pages set above were only remembered while the loading screen stood; clearing the flag
    // first lets refreshPage show them.
    imagesLoading = false;
    refreshPage();
}
