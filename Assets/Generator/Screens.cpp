/*
 * Draws the waiting animation, the error face and the maker's logo with vector shapes and text, so
 * no source pictures are needed. The animation is one tall strip: a loop moves the origin to each
 * frame's place, and a helper draws that frame from its phase alone, without state carried over.
 * The two single images have transparent grounds. The colours shared by these drawings are the two
 * constants near the top.
 */
#include "Artwork.h"

namespace Artwork
{
namespace
{
constexpr int loadingFrameSize = 300;
constexpr int loadingFrames = 150;
constexpr int sadFaceSize = 300;
constexpr int logoWidth = 230;
constexpr int logoHeight = 80;

const juce::Colour ink(0xff3a3d42);
const juce::Colour accent(0xffe07a1f);

// phase runs from 0 up to, but not including, 1. The ring's outer edge lies at 105 + 9 = 114
// pixels from the centre, inside the 150 available.
void drawLoadingFrame(juce::Graphics& g, float phase)
{
    const juce::Point<float> c(loadingFrameSize * 0.5f, loadingFrameSize * 0.5f);
    const float radius = 105.0f;
    const float thickness = 18.0f;
    const auto ring = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(c);

    g.setColour(juce::Colour(0xffe6e7e9));
    g.drawEllipse(ring, thickness);

    // The arc's head makes one turn per loop while its length breathes once, so the last frame
    // runs straight into the first.
    const float head = phase * juce::MathConstants<float>::twoPi;
    // The length swings between 0.35 pi (63 degrees, at phase 0) and 1.25 pi (225 degrees, at
    // phase 0.5), so the arc neither vanishes nor closes into a full ring.
    const float length = juce::MathConstants<float>::pi * (0.8f - 0.45f * std::cos(head));
    juce::Path arc;
    // Angles count clockwise from the top. At phase 0.25 the head is at three o'clock and the arc
    // trails 144 degrees behind it.
    arc.addCentredArc(c.x, c.y, radius, radius, 0.0f, head - length, head, true);
    g.setColour(accent);
    g.strokePath(
        arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The hub breathes twice per turn.
    const float pulse = 0.5f - 0.5f * std::cos(2.0f * head);
    // The radius goes from 26 to 36 while the opacity below goes from 0.25 to 0.6, both peaking at
    // phases 0.25 and 0.75.
    const float hub = 26.0f + 10.0f * pulse;
    g.setColour(ink.withAlpha(0.25f + 0.35f * pulse));
    g.fillEllipse(juce::Rectangle<float>(hub * 2.0f, hub * 2.0f).withCentre(c));
}
} // namespace

juce::Image drawLoadingStrip()
{
    // Shown only on the editor's white pages, so drawn opaque on white: smaller without an alpha channel.
    juce::Image strip(juce::Image::RGB, loadingFrameSize, loadingFrameSize * loadingFrames, true);
    juce::Graphics g(strip);
    g.fillAll(juce::Colours::white);
    for (int frame = 0; frame < loadingFrames; ++frame)
    {
        // setOrigin() is relative to the current origin, so without restoring the state on each
        // pass the offsets would add up and the clip regions would shrink to nothing.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(0, frame * loadingFrameSize);
        g.reduceClipRegion(0, 0, loadingFrameSize, loadingFrameSize);
        // The last phase is 149/150, not 1: a frame at 1 would repeat frame 0 and make the loop
        // stutter.
        drawLoadingFrame(g, static_cast<float>(frame) / loadingFrames);
    }
    return strip;
}

juce::Image drawSadFace()
{
    juce::Image image(juce::Image::ARGB, sadFaceSize, sadFaceSize, true);
    juce::Graphics g(image);
    const juce::Point<float> c(sadFaceSize * 0.5f, sadFaceSize * 0.5f);
    const juce::PathStrokeType line(12.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(ink);
    g.drawEllipse(juce::Rectangle<float>(250.0f, 250.0f).withCentre(c), 12.0f);

    // side mirrors the features about the middle: the eyes land at x 105 and 195, and a brow's
    // outer end is the one on the same side as its eye.
    for (const float side : {-1.0f, 1.0f})
    {
        const juce::Point<float> eye(c.x + side * 45.0f, c.y - 25.0f);
        g.fillEllipse(juce::Rectangle<float>(22.0f, 30.0f).withCentre(eye));
        // Brows tilt up towards the middle: worried, not angry.
        juce::Path brow;
        brow.startNewSubPath(eye.x + side * 24.0f, eye.y - 30.0f);
        brow.quadraticTo(eye.x + side * 4.0f, eye.y - 42.0f, eye.x - side * 18.0f, eye.y - 50.0f);
        g.strokePath(brow, line);
    }

    juce::Path mouth;
    mouth.startNewSubPath(c.x - 52.0f, c.y + 70.0f);
    // Both control points lie above the ends, which pulls the middle up: the corners are at y 220
    // and the curve's top is at y 196.
    mouth.cubicTo(c.x - 30.0f, c.y + 38.0f, c.x + 30.0f, c.y + 38.0f, c.x + 52.0f, c.y + 70.0f);
    g.strokePath(mouth, line);

    // A single tear under the left eye.
    juce::Path tear;
    const juce::Point<float> drop(c.x - 58.0f, c.y + 22.0f);
    tear.startNewSubPath(drop.x, drop.y - 22.0f);
    // Three curves run from the tip at the top, down the right side, around the bottom and back up
    // the left, mirrored about drop.x.
    tear.cubicTo(drop.x + 4.0f, drop.y - 8.0f, drop.x + 12.0f, drop.y, drop.x + 12.0f, drop.y + 6.0f);
    tear.cubicTo(drop.x + 12.0f, drop.y + 14.0f, drop.x - 12.0f, drop.y + 14.0f, drop.x - 12.0f,
                 drop.y + 6.0f);
    tear.cubicTo(drop.x - 12.0f, drop.y, drop.x - 4.0f, drop.y - 8.0f, drop.x, drop.y - 22.0f);
    tear.closeSubPath();
    g.setColour(juce::Colour(0xff5aa0d8));
    g.fillPath(tear);
    return image;
}

juce::Image drawMakerLogo()
{
    juce::Image image(juce::Image::ARGB, logoWidth, logoHeight, true);
    juce::Graphics g(image);
    const juce::Colour light(0xfff2f4f7);

    // The mark: a ring with a short tail through its lower right, a "Q" reduced to a dial.
    const juce::Point<float> c(40.0f, 40.0f);
    g.setColour(light);
    g.drawEllipse(disc(c, 25.0f), 6.0f);
    juce::Path tail;
    // The tail runs from (50, 50) to (70, 70) and crosses the ring's lower right near (58, 58).
    tail.startNewSubPath(c.x + 10.0f, c.y + 10.0f);
    tail.lineTo(c.x + 30.0f, c.y + 30.0f);
    g.strokePath(tail,
                 juce::PathStrokeType(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(accent);
    g.fillEllipse(disc(c, 7.0f));

    g.setColour(light);
    g.setFont(labelFont(30.0f));
    // The text box ends at x 228 of 230. By default drawText() shortens text that does not fit
    // with an ellipsis, so a longer word or larger font needs a wider image.
    g.drawText("QUORVANE", juce::Rectangle<int>(78, 12, 150, 36), juce::Justification::centredLeft);
    g.fillRect(80.0f, 50.0f, 144.0f, 1.5f);
    g.setFont(labelFont(12.0f).withExtraKerningFactor(0.2f));
    g.drawText("STUDIO GEAR", juce::Rectangle<int>(80, 54, 146, 16), juce::Justification::centredLeft);
    return image;
}
} // namespace Artwork
