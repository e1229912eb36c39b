/*
 * Drives MyImageButton and Knob without a window: mouse events are built by hand and passed
 * straight to the handlers, and paint draws into an image whose pixels are then read. SwitchFields
 * takes a snapshot of the GlobalData fields a click may touch, so one comparison shows both the
 * expected change and the absence of others. The test images have plain colours or numbered
 * frames, which makes a single pixel enough to tell what was drawn.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Source/Knob.h"
#include "Source/MyImageButton.h"

namespace
{
// The event goes directly to a component's handler, past JUCE's own dispatch, so a check for a
// disabled component has to happen inside the handler to be seen by these tests.
juce::MouseEvent mouseEventOn(juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, {}, now, 1, false);
}

juce::Image solidImage(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// The canvas starts fully transparent, so a pixel with alpha 0 afterwards was not painted. The
// component needs a size first, since the canvas takes its width and height from it.
juce::Image paintOf(juce::Component& component)
{
    juce::Image canvas(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(canvas);
    component.paint(g);
    return canvas;
}

// Every field a click may touch, so a case can show exactly what changed.
struct SwitchFields
{
    int bypass = 0, hz60 = 0, hz120 = 0, eqComp = 0;
    std::array<bool, GlobalData::switchCount> changed{};
    bool deactivate = false, sendScaledRequest = false, resizeRequest = false;

    // All 0 and false but what set writes, so that a case names the fields it expects.
    template <typename Set> static SwitchFields where(Set&& set)
    {
        SwitchFields fields;
        set(fields);
        return fields;
    }

    static SwitchFields of(const GlobalData& data)
    {
        // The values follow the declaration order of the members; the empty braces leave changed
        // at false until the loop copies the flags one by one.
        SwitchFields fields{data.bypass,
                            data.hz60,
                            data.hz120,
                            data.eqComp,
                            {},
                            data.deactivate,
                            data.sendScaledRequest,
                            data.resizeRequest};
        for (size_t i = 0; i < fields.changed.size(); ++i)
            fields.changed[i] = data.switchChanged[i];
        return fields;
    }

    // A field added to the struct has to be added here and in of as well, or a click that changes
    // it goes unnoticed.
    bool operator==(const SwitchFields& other) const
    {
        return bypass == other.bypass && hz60 == other.hz60 && hz120 == other.hz120 &&
               eqComp == other.eqComp && changed == other.changed && deactivate == other.deactivate &&
               sendScaledRequest == other.sendScaledRequest && resizeRequest == other.resizeRequest;
    }

    // GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it the
    // message would show raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const SwitchFields& f)
    {
        return out << "bypass " << f.bypass << " hz60 " << f.hz60 << " hz120 " << f.hz120 << " eqComp "
                   << f.eqComp << " changed " << f.changed[0] << f.changed[1] << f.changed[2] << f.changed[3]
                   << " deactivate " << f.deactivate << " sendScaled " << f.sendScaledRequest << " resize "
                   << f.resizeRequest;
    }
};

class PanelControlsTest : public ::testing::Test
{
protected:
    // Declared first so that JUCE is running before the images and data are built and is shut down
    // after they are gone. In the same way product comes before data, which is constructed from
    // it.
    juce::ScopedJuceInitialiser_GUI gui;
    ProductDescription product;
    GlobalData data{product};
    const juce::Image onImage = solidImage(236, 236, juce::Colour(240, 0, 0));
    const juce::Image offImage = solidImage(236, 236, juce::Colour(0, 0, 120));
};
} // namespace

TEST_F(PanelControlsTest, AClickTogglesTheButtonAndWritesOnlyItsSwitch)
{
    struct Case
    {
        int id;
        SwitchFields afterFirstClick;
    };
    // A sent switch's value at 1 and its changed flag set, nothing else.
    const auto onAndChanged = [](int SwitchFields::*value, int switchIndex)
    {
        SwitchFields fields;
        // value is a pointer to a member, so this one lambda serves the four int fields.
        fields.*value = 1;
        fields.changed[static_cast<size_t>(switchIndex)] = true;
        return fields;
    };
    // Id 7 stands for a button tied to none of these fields: its own state still toggles, but the
    // data must stay at its defaults.
    const Case cases[] = {
        {MyImageButton::bypassId, onAndChanged(&SwitchFields::bypass, GlobalData::bypassSwitch)},
        {MyImageButton::hz60Id, onAndChanged(&SwitchFields::hz60, GlobalData::hz60Switch)},
        {MyImageButton::hz120Id, onAndChanged(&SwitchFields::hz120, GlobalData::hz120Switch)},
        {MyImageButton::eqCompId, onAndChanged(&SwitchFields::eqComp, GlobalData::eqCompSwitch)},
        {7, SwitchFields{}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id));
        // New data for each id, so that a flag left by one case cannot hide a missing write in the
        // next.
        GlobalData fresh(product);
        MyImageButton button(onImage, offImage, fresh, c.id);
        button.mouseDown(mouseEventOn(button));
        EXPECT_EQ(button.GetState(), 1);
        EXPECT_EQ(SwitchFields::of(fresh), c.afterFirstClick);

        button.mouseDown(mouseEventOn(button));
        EXPECT_EQ(button.GetState(), 0);
        auto afterSecondClick = c.afterFirstClick;
        // Only the values go back to 0. The changed flag stays set after the second click, because
        // switching off is a change too and nothing in this test clears it.
        afterSecondClick.bypass = afterSecondClick.hz60 = afterSecondClick.hz120 = afterSecondClick.eqComp =
            0;
        EXPECT_EQ(SwitchFields::of(fresh), afterSecondClick);
    }
}

TEST_F(PanelControlsTest, DeactivateClickedTwiceAsksForTheScaledSendOnlyWhenSwitchedOff)
{
    MyImageButton button(onImage, offImage, data, MyImageButton::deactivateId);
    button.mouseDown(mouseEventOn(button));
    EXPECT_EQ(SwitchFields::of(data),
              SwitchFields::where([](auto& f) { f.deactivate = f.resizeRequest = true; }));

    // Cleared by hand so that the second click has to set it again; otherwise the flag left from
    // the first click would satisfy the check.
    data.resizeRequest = false;
    button.mouseDown(mouseEventOn(button));
    EXPECT_EQ(SwitchFields::of(data),
              SwitchFields::where([](auto& f) { f.sendScaledRequest = f.resizeRequest = true; }));
}

TEST_F(PanelControlsTest, ADisabledButtonOrOneInADisabledParentIgnoresClicks)
{
    juce::Component parent;
    MyImageButton inParent(onImage, offImage, data, MyImageButton::hz60Id);
    parent.addAndMakeVisible(inParent);
    // The child's own flag stays enabled. Component::isEnabled also takes the parents into
    // account, and this case depends on that.
    parent.setEnabled(false);
    inParent.mouseDown(mouseEventOn(inParent));

    MyImageButton disabled(onImage, offImage, data, MyImageButton::deactivateId);
    disabled.setEnabled(false);
    disabled.mouseDown(mouseEventOn(disabled));

    EXPECT_EQ(inParent.GetState(), 0);
    EXPECT_EQ(disabled.GetState(), 0);
    // Both buttons share data, so this one comparison covers both clicks.
    EXPECT_EQ(SwitchFields::of(data), SwitchFields{});
}

TEST_F(PanelControlsTest, DeactivatedButtonsDrawGreyCopiesOfTheirImages)
{
    enum class Button
    {
        active,
        deactivated
    };
    struct Case
    {
        Button button;
        int state;
        juce::Colour expected;
    };
    // Grey is the average of the three channels: 240 / 3 and 120 / 3.
    const Case cases[] = {{Button::active, 1, juce::Colour(240, 0, 0)},
                          {Button::active, 0, juce::Colour(0, 0, 120)},
                          {Button::deactivated, 1, juce::Colour(80, 80, 80)},
                          {Button::deactivated, 0, juce::Colour(40, 40, 40)}};
    MyImageButton button(onImage, offImage, data, MyImageButton::deactivateId);
    button.setSize(236, 236);
    for (const auto& c : cases)
    {
        const bool deactivated = c.button == Button::deactivated;
        SCOPED_TRACE(std::string(deactivated ? "deactivated" : "active") + ", state " +
                     std::to_string(c.state));
        // The flag is set directly, not by a click, so the drawing is tested apart from the
        // toggling. The same button is used throughout and must follow the flag at each paint.
        data.deactivate = deactivated;
        button.SetState(c.state);
        EXPECT_EQ(paintOf(button).getPixelAt(118, 118), c.expected);
    }
    // Copies of a juce::Image share their pixels, so turning one grey in place would also change
    // onImage.
    EXPECT_EQ(onImage.getPixelAt(5, 5), juce::Colour(240, 0, 0))
        << "the grey copy must not change the original";
}

TEST_F(PanelControlsTest, ASmallerImageFillsOnlyItsShareOfTheButton)
{
    MyImageButton button(solidImage(150, 150, juce::Colours::white), offImage, data,
                         MyImageButton::deactivateId);
    button.setSize(236, 236);
    button.SetState(1);
    const auto canvas = paintOf(button);
    // The image is 150 pixels wide on a button of 236, drawn from the top left at its own size:
    // 140 lies inside it, 160 beyond its edge.
    EXPECT_EQ(canvas.getPixelAt(140, 140), juce::Colours::white);
    EXPECT_EQ(canvas.getPixelAt(160, 160).getAlpha(), 0);
}

namespace
{
// 180 frames of 4 x 4 pixels; the red channel of frame f is f.
juce::Image numberedStrip(int frames)
{
    // Frames are stacked downwards, so frame f starts at row 4 * f. The number must fit the 8-bit
    // red channel, which holds for the 180 frames used here.
    juce::Image strip(juce::Image::ARGB, 4, 4 * frames, true);
    for (int f = 0; f < frames; ++f)
        strip.clear({0, 4 * f, 4, 4}, juce::Colour(static_cast<juce::uint8>(f), 0, 0));
    return strip;
}

std::unique_ptr<Knob> knobOfSize4()
{
    auto knob = std::make_unique<Knob>(0);
    knob->setRange(0.0, 1.0, 0.01);
    // The same size as one frame of numberedStrip, so a pixel of the knob shows a frame's colour
    // without scaling.
    knob->setSize(4, 4);
    return knob;
}
} // namespace

TEST_F(PanelControlsTest, KnobShowsTheFrameOfItsValue)
{
    // The expected frames match value times 179 with the fraction dropped: 0.5 gives 89.5 and so
    // 89, 0.99 gives 177.21 and so 177, and 1.0 reaches the last frame, 179.
    const std::pair<double, int> cases[] = {{0.0, 0},  {0.01, 1},   {0.33, 59},
                                            {0.5, 89}, {0.99, 177}, {1.0, 179}};
    auto knob = knobOfSize4();
    knob->SetFilmStrip(numberedStrip(180), 180);
    for (const auto& [value, frame] : cases)
    {
        knob->setValue(value, juce::dontSendNotification);
        EXPECT_EQ(paintOf(*knob).getPixelAt(2, 2).getRed(), frame) << "value " << value;
    }
}

TEST_F(PanelControlsTest, KnobWithoutAUsableStripPaintsNothing)
{
    struct Case
    {
        const char* name;
        juce::Image strip;
        int frames;
    };
    // The last strip is 40 pixels high, which leaves less than one pixel for each of 180 frames.
    // The pair of an invalid image and -1 marks the case in which SetFilmStrip is not called at
    // all.
    const Case cases[] = {{"never set", {}, -1},
                          {"no frames", numberedStrip(180), 0},
                          {"negative frames", numberedStrip(180), -3},
                          {"empty image", juce::Image(), 180},
                          {"frames thinner than a pixel", numberedStrip(10), 180}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto knob = knobOfSize4();
        knob->setValue(0.5, juce::dontSendNotification);
        if (c.frames >= 0 || c.strip.isValid())
            knob->SetFilmStrip(c.strip, c.frames);
        const auto canvas = paintOf(*knob);
        // ASSERT leaves the test at the first painted pixel instead of reporting up to 16 of them.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(canvas.getPixelAt(x, y).getARGB(), 0u);
    }
}

TEST_F(PanelControlsTest, KnobWithoutStripStillReportsDragging)
{
    auto knob = knobOfSize4();
    EXPECT_FALSE(knob->IsDragging());
    knob->mouseDown(mouseEventOn(*knob));
    EXPECT_TRUE(knob->IsDragging());
    knob->mouseUp(mouseEventOn(*knob));
    EXPECT_FALSE(knob->IsDragging());
}
