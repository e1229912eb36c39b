/*
 * Composes one picture from the finished images, which it looks up by file name in the caller's
 * map. The upper part rebuilds the front panel from the layout's boxes, enlarged to preview
 * pixels, with later images laid over earlier ones. Below it, two rows show sample frames cut from
 * the strips beside single images. A name absent from the map makes at() throw std::out_of_range.
 */
#include "Preview.h"
#include "PanelLayout.h"

namespace Artwork
{
namespace
{
constexpr float previewScale = 2.0f;

juce::Rectangle<int> scaled(const PanelLayout::Box& b)
{
    return juce::Rectangle<float>(b.x, b.y, b.w, b.h)
        .transformedBy(juce::AffineTransform::scale(previewScale))
        .toNearestInt();
}

// Frames are square and stacked downwards, so the strip's width is also the frame height: at width
// 300, frame 2 starts at y 600.
juce::Image frameOf(const juce::Image& strip, int frame)
{
    const int size = strip.getWidth();
    return strip.getClippedImage({0, frame * size, size, size});
}

void drawButtonImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> box)
{
    // The switch buttons map 236 source pixels onto their box, whatever the image's size.
    g.drawImage(image, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 0, 0, 236, 236);
}

void drawFrontPanel(juce::Graphics& g, const std::map<juce::String, juce::Image>& images)
{
    g.drawImage(images.at("panel.png"), {0.0f, 0.0f, PanelLayout::editorWidth * previewScale,
                                         PanelLayout::editorHeight * previewScale});
    const auto& strip = images.at("knob_strip.png");
    const int frames = strip.getHeight() / strip.getWidth();
    for (size_t i = 0; i < PanelLayout::knobs.size(); ++i)
    {
        // Spreads the knobs evenly from first to last frame, so the sheet shows many positions at
        // once. The divisor needs at least two knobs. With 180 frames, a value of 0.5 gives 89.5,
        // cut to frame 89.
        const float value = static_cast<float>(i) / (PanelLayout::knobs.size() - 1);
        const auto box = scaled(PanelLayout::knobs[i].bounds);
        g.drawImage(frameOf(strip, static_cast<int>(value * (frames - 1))), box.toFloat());
    }
    for (size_t i = 0; i < PanelLayout::lamps.size(); ++i)
        drawButtonImage(g, images.at(i % 2 == 0 ? "lamp_lit.png" : "lamp_dark.png"),
                        scaled(PanelLayout::lamps[i].bounds));
    drawButtonImage(g, images.at("switch_up.png"), scaled(PanelLayout::lever));

    const auto needle = scaled(PanelLayout::needle).toFloat();
    const float angle = PanelLayout::meterValues[3] / juce::MathConstants<float>::pi;
    g.setColour(juce::Colours::white);
    // The pivot is the middle of the box's bottom edge, so the needle's foot stays put while its
    // tip swings. The bezel is drawn afterwards, over it.
    g.fillPath(
        [&]
        {
            juce::Path p;
            p.addRectangle(needle);
            return p;
        }(),
        juce::AffineTransform::rotation(angle, needle.getCentreX(), needle.getBottom()));
    g.drawImage(images.at("bezel.png"), scaled(PanelLayout::bezel).toFloat());

    const auto clip = scaled(PanelLayout::clipLed).toFloat();
    g.setColour(juce::Colours::red);
    g.drawEllipse(clip.getX() + 5.0f, clip.getY() + 5.0f, 10.0f, 10.0f, 10.0f);
}

void drawRow(juce::Graphics& g, const std::vector<juce::Image>& row, int y, juce::Colour ground)
{
    g.setColour(ground);
    g.fillRect(0, y, static_cast<int>(PanelLayout::editorWidth * previewScale), 310);
    int x = 0;
    for (const auto& image : row)
    {
        g.drawImageAt(image, x, y);
        x += image.getWidth() + 10;
    }
}
} // namespace

juce::Image drawPreview(const std::map<juce::String, juce::Image>& images)
{
    const int width = static_cast<int>(PanelLayout::editorWidth * previewScale);
    const int panelHeight = static_cast<int>(PanelLayout::editorHeight * previewScale);
    juce::Image preview(juce::Image::RGB, width, panelHeight + 620, true);
    juce::Graphics g(preview);
    drawFrontPanel(g, images);

    const auto& knobs = images.at("knob_strip.png");
    // Frame 179 needs a knob strip of at least 180 frames. The rows do not wrap, so images past
    // the right edge are cut off.
    drawRow(g,
            {frameOf(knobs, 0), frameOf(knobs, 45), frameOf(knobs, 90), frameOf(knobs, 179),
             images.at("lamp_lit.png"), images.at("lamp_dark.png"), images.at("switch_down.png")},
            panelHeight, juce::Colour(0xff2b2d31));
    const auto& loading = images.at("loading.png");
    drawRow(g,
            {frameOf(loading, 0), frameOf(loading, 37), frameOf(loading, 75), frameOf(loading, 149),
             images.at("sad_face.png")},
            panelHeight + 310, juce::Colours::white);
    return preview;
}
} // namespace Artwork
