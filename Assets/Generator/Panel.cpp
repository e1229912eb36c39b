/*
 * Paints the front panel and the meter's bezel as two separate images that share the coordinates
 * in PanelLayout. drawPanel lays the metal in image pixels, then switches to editor pixels and
 * prints the ears, meter face, scales, legends and names on top. drawBezel maps its own square of
 * the editor onto its image and leaves a see-through window, through which the needle and the face
 * printed by drawPanel appear. The helpers keep no state of their own; they depend on the
 * transform already set on the Graphics they are given.
 */
#include "Artwork.h"
#include "PanelLayout.h"

namespace Artwork
{
namespace
{
// Image sizes in real pixels. One editor pixel becomes about 3.1 pixels in the panel but 7.09 (709
// / 100) in the bezel, so the two images are not interchangeable in scale.
constexpr int panelWidth = 2465;
constexpr int panelHeight = 450;
constexpr int bezelSize = 709;

using Pt = juce::Point<float>;
using PanelLayout::Box;

const juce::Colour print(0xffe9e4d6);
const juce::Colour printDim(0xffb9b4a8);
const juce::Colour warning(0xffd8432c);
const juce::Colour metal(0xff2b2d31);

constexpr float rackEarWidth = 22.0f;
// Distances from the knob's centre in editor pixels. The skirt of a 60-pixel knob reaches 60 *
// 0.352 = 21.1, so a scale starting at 22.5 stays clear of the turning knob.
constexpr float scaleInner = 22.5f;
constexpr float scaleOuter = 26.0f;
constexpr float scaleNumbers = 30.5f;

juce::Rectangle<float> toRect(const Box& b)
{
    return {b.x, b.y, b.w, b.h};
}

Pt centreOf(const Box& b)
{
    return {b.centreX(), b.centreY()};
}

// The text is centred both ways on the given point, in a box 80 wide and exactly one font height
// tall. Ellipsis is off, so text that is too long is not shortened with dots.
void drawLegend(juce::Graphics& g, const juce::String& text, Pt centre, float height,
                juce::Colour colour = print)
{
    g.setColour(colour);
    g.setFont(labelFont(height));
    g.drawText(text, juce::Rectangle<float>(80.0f, height).withCentre(centre), juce::Justification::centred,
               false);
}

// Long horizontal streaks of slightly lighter and darker metal, in panel pixels.
void drawBrushedMetal(juce::Graphics& g)
{
    juce::ColourGradient base(metal.brighter(0.15f), 0.0f, 0.0f, metal.darker(0.25f), 0.0f, panelHeight,
                              false);
    g.setGradientFill(base);
    g.fillAll();

    // The fixed seed gives the same streaks on every run, so the panel image does not change
    // unless the code does.
    juce::Random random(1976);
    for (int y = 0; y < panelHeight; ++y)
        for (int i = 0; i < 14; ++i)
        {
            // Starts range from -200 to 2265, so some streaks enter from beyond the left edge
            // instead of all beginning inside the image.
            const float left = random.nextFloat() * panelWidth - 200.0f;
            const float length = 80.0f + random.nextFloat() * 700.0f;
            const bool light = random.nextBool();
            // Every streak is nearly transparent, with an alpha between 0.012 and 0.042; the grain
            // comes from 14 of them overlapping at random in each row.
            g.setColour((light ? juce::Colours::white : juce::Colours::black)
                            .withAlpha(0.012f + 0.03f * random.nextFloat()));
            g.drawHorizontalLine(y, left, left + length);
        }

    // Soft sheen across the middle, as from a light above the rack.
    juce::ColourGradient sheen(juce::Colours::white.withAlpha(0.0f), 0.0f, 0.0f,
                               juce::Colours::white.withAlpha(0.0f), panelWidth, 0.0f, false);
    // Both ends are white with zero alpha, so only this middle stop, at 45 % of the width,
    // brightens the metal.
    sheen.addColour(0.45, juce::Colours::white.withAlpha(0.05f));
    g.setGradientFill(sheen);
    g.fillAll();
}

// The light line lies 0.4 to the lower right of the dark one, which makes the pair read as a
// groove lit from the upper left. Widths are in editor pixels.
void drawEngravedLine(juce::Graphics& g, juce::Line<float> line)
{
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawLine(line, 0.5f);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawLine({line.getStart().translated(0.4f, 0.4f), line.getEnd().translated(0.4f, 0.4f)}, 0.35f);
}

void drawRackEars(juce::Graphics& g)
{
    const float right = PanelLayout::editorWidth - rackEarWidth;
    for (const float x : {rackEarWidth, right})
        drawEngravedLine(g, {x, 0.0f, x, PanelLayout::editorHeight});

    // Panel edges: a lit top chamfer and a dark bottom one.
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.fillRect(0.0f, 0.0f, PanelLayout::editorWidth, 0.5f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(0.0f, PanelLayout::editorHeight - 0.6f, PanelLayout::editorWidth, 0.6f);

    // One angle for each screw, taken in loop order: left top, left bottom, right top, right
    // bottom. Another screw position needs another entry, or the index runs past the end.
    const float angles[4] = {0.3f, 1.1f, 0.7f, 0.15f};
    int screw = 0;
    for (const float x : {rackEarWidth * 0.5f, PanelLayout::editorWidth - rackEarWidth * 0.5f})
        for (const float y : {26.0f, 119.0f})
        {
            // Oval rack slot, the screw sitting at its inner end.
            const auto slot = juce::Rectangle<float>(13.0f, 8.0f).withCentre({x, y});
            g.setColour(juce::Colour(0xff060607));
            g.fillRoundedRectangle(slot, 4.0f);
            g.setColour(juce::Colours::white.withAlpha(0.1f));
            g.drawRoundedRectangle(slot.translated(0.0f, 0.3f), 4.0f, 0.4f);
            // Inner means towards the middle of the panel: the left screws move from x = 11 to 13,
            // the right ones from 789 to 787.
            const float inner = x < PanelLayout::editorWidth * 0.5f ? x + 2.0f : x - 2.0f;
            drawScrew(g, {inner, y}, 3.4f, angles[screw++]);
        }
}

void drawKnobScale(juce::Graphics& g, const PanelLayout::LabelledBox& knob)
{
    const Pt c = centreOf(knob.bounds);
    constexpr int steps = 10;
    for (int k = 0; k <= steps; ++k)
    {
        // Angles run clockwise from upright, using the same sweep as the knob strip so that print
        // and pointer agree. k = 0 gives -135 degrees, k = 5 gives 0 and k = 10 gives +135.
        const float a = -knobHalfSweep + 2.0f * knobHalfSweep * static_cast<float>(k) / steps;
        const bool major = k % 2 == 0;
        g.setColour(major ? print : printDim);
        g.drawLine({c.getPointOnCircumference(scaleInner, a),
                    c.getPointOnCircumference(major ? scaleOuter : scaleOuter - 1.5f, a)},
                   major ? 0.75f : 0.5f);
        // Only even steps carry a number, so the scale reads 0, 2, 4, 6, 8, 10.
        if (major)
            drawLegend(g, juce::String(k), c.getPointOnCircumference(scaleNumbers, a), 5.2f);
    }
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, scaleInner, scaleInner, 0.0f, -knobHalfSweep, knobHalfSweep, true);
    g.setColour(printDim);
    g.strokePath(arc, juce::PathStrokeType(0.4f));

    // The legend sits in the quarter circle below the knob that the 270-degree sweep leaves free.
    drawLegend(g, knob.legend, c.translated(0.0f, 27.8f), 7.0f);
}

void drawSwitchLegends(juce::Graphics& g)
{
    // Lamp bezels are 92/236 of their box in radius.
    for (const auto& lamp : PanelLayout::lamps)
    {
        // For a 40-pixel box this is 15.6, so the legend is centred 20.6 below the lamp's centre.
        // The fraction has to follow the bezel radius and image size used in drawLamp.
        const float radius = lamp.bounds.w * 92.0f / 236.0f;
        drawLegend(g, lamp.legend, centreOf(lamp.bounds).translated(0.0f, radius + 5.0f), 6.6f);
    }

    const auto& lever = PanelLayout::lever;
    // The visible lever is 45 * 150 / 236 = 28.6 pixels wide, so its centre is (691.3, 110.3) and
    // not the centre of the box. ON, OFF and ACTIVE are placed around that point.
    const float size = lever.w * PanelLayout::leverImageFraction;
    const Pt c(lever.x + size * 0.5f, lever.y + size * 0.5f);
    drawLegend(g, "ON", c.translated(0.0f, -size * 0.5f - 4.5f), 6.6f);
    drawLegend(g, "OFF", c.translated(0.0f, size * 0.5f + 4.5f), 6.6f);
    g.setColour(print);
    g.setFont(labelFont(6.6f));
    g.drawText("ACTIVE", juce::Rectangle<float>(c.x + size * 0.5f + 4.0f, c.y - 4.0f, 40.0f, 8.0f),
               juce::Justification::centredLeft, false);
}

void drawClipLed(juce::Graphics& g)
{
    const Pt c(PanelLayout::clipDotCentreX, PanelLayout::clipDotCentreY);
    g.setColour(juce::Colour(0xff08090a));
    // Dark socket around the unlit lens. The lens is 10 pixels across, the size of the red dot the
    // editor paints over it.
    g.fillEllipse(disc(c, 6.5f));
    juce::ColourGradient lens(juce::Colour(0xff5a1a14), c.x - 1.5f, c.y - 1.5f, juce::Colour(0xff1c0705),
                              c.x + 5.0f, c.y + 5.0f, true);
    g.setGradientFill(lens);
    g.fillEllipse(disc(c, 5.0f));
}

void drawNames(juce::Graphics& g)
{
    const float left = PanelLayout::bezel.x + PanelLayout::bezel.w + 4.0f;
    const float right = PanelLayout::editorWidth - rackEarWidth;
    drawEngravedLine(g, {left, 8.0f, left, PanelLayout::editorHeight - 8.0f});

    // Spans x 670 to 776 and y 26 to 56, which keeps the name below the Presets button, whose
    // lower edge is at y = 20.
    const juce::Rectangle<float> area(left + 2.0f, 26.0f, right - left - 4.0f, 30.0f);
    g.setColour(print);
    g.setFont(nameFont(27.0f));
    g.drawText("Vellacor", area, juce::Justification::centred, false);

    // labelFont returns a Font by value, so the wider letter spacing stays with this copy and
    // leaves the other legends alone.
    auto maker = labelFont(7.0f);
    maker.setExtraKerningFactor(0.35f);
    g.setColour(printDim);
    g.setFont(maker);
    g.drawText("QUORVANE", area.withY(area.getBottom() + 1.0f).withHeight(9.0f), juce::Justification::centred,
               false);
}

void drawMeterFace(juce::Graphics& g)
{
    // Five pixels larger than the window on every side, so the face continues under the bezel and
    // no bare metal shows at the window's edge.
    const auto face = toRect(PanelLayout::meterWindow).expanded(5.0f);
    const Pt pivot(PanelLayout::needlePivotX, PanelLayout::needlePivotY);

    juce::ColourGradient slate(juce::Colour(0xff262a2f), pivot.x, pivot.y - 25.0f, juce::Colour(0xff0d0f12),
                               pivot.x, face.getBottom() + 25.0f, true);
    g.setGradientFill(slate);
    g.fillRect(face);

    const auto& values = PanelLayout::meterValues;
    // Must match the needle's own rule, or the marks will not line up with it. -2.05 gives -0.65
    // radians, about 37 degrees left of upright; 1.9 gives 0.60, about 35 degrees right.
    const auto angleOf = [](float value) { return value / juce::MathConstants<float>::pi; };
    const float radius = 30.0f;

    juce::Path arc;
    arc.addCentredArc(pivot.x, pivot.y, radius, radius, 0.0f, angleOf(values.front()), angleOf(values.back()),
                      true);
    g.setColour(print);
    g.strokePath(arc, juce::PathStrokeType(0.5f));

    juce::Path red;
    // Red band over the last interval, from 1.1 to 1.9. At radius 31.2 and 1.6 wide it covers 30.4
    // to 32.0, just outside the thin scale arc.
    red.addCentredArc(pivot.x, pivot.y, radius + 1.2f, radius + 1.2f, 0.0f,
                      angleOf(values[values.size() - 2]), angleOf(values.back()), true);
    g.setColour(warning);
    g.strokePath(red, juce::PathStrokeType(1.6f));

    for (size_t i = 0; i < values.size(); ++i)
    {
        // The same index picks the legend, so meterValues and meterLegends must stay the same
        // length and in the same order.
        const float a = angleOf(values[i]);
        g.setColour(i + 1 == values.size() ? warning : print);
        g.drawLine(
            {pivot.getPointOnCircumference(radius, a), pivot.getPointOnCircumference(radius + 3.5f, a)},
            0.7f);
        drawLegend(g, PanelLayout::meterLegends[i], pivot.getPointOnCircumference(radius + 7.0f, a), 4.6f,
                   i + 1 == values.size() ? warning : print);
        // The last value has no successor, so the check also keeps values[i + 1] in range. A short
        // mark goes midway between neighbours: -1.25 and -0.5 put one at -0.875.
        if (i + 1 < values.size())
        {
            const float half = angleOf((values[i] + values[i + 1]) * 0.5f);
            g.setColour(printDim);
            g.drawLine({pivot.getPointOnCircumference(radius, half),
                        pivot.getPointOnCircumference(radius + 2.0f, half)},
                       0.45f);
        }
    }
    drawLegend(g, "dB", pivot.translated(0.0f, -19.0f), 5.0f, printDim);
}
} // namespace

// The two scale factors differ slightly, 2465 / 800 = 3.08 and 450 / 145 = 3.10. Circles therefore
// come out a little tall in the image and turn round again when it is stretched to the editor's
// proportions.
juce::Image drawPanel()
{
    juce::Image image(juce::Image::RGB, panelWidth, panelHeight, true);
    juce::Graphics g(image);
    // Has to run before the transform, because each streak is one image row and its length is in
    // image pixels.
    drawBrushedMetal(g);

    // From here on in editor pixels: the editor stretches the panel over its whole area.
    g.addTransform(juce::AffineTransform::scale(panelWidth / PanelLayout::editorWidth,
                                                panelHeight / PanelLayout::editorHeight));
    drawRackEars(g);
    drawMeterFace(g);
    for (const auto& knob : PanelLayout::knobs)
        drawKnobScale(g, knob);
    drawSwitchLegends(g);
    drawClipLed(g);
    drawNames(g);
    return image;
}

juce::Image drawBezel()
{
    juce::Image image(juce::Image::ARGB, bezelSize, bezelSize, true);
    juce::Graphics g(image);
    const auto& bezel = PanelLayout::bezel;
    // Moves the bezel's corner (564, -5) to the image's origin, then scales, so the code below can
    // use the same editor coordinates as the panel.
    g.addTransform(juce::AffineTransform::translation(-bezel.x, -bezel.y)
                       .scaled(bezelSize / bezel.w, bezelSize / bezel.h));

    const auto plate = toRect(bezel).reduced(0.5f);
    const auto window = toRect(PanelLayout::meterWindow);
    juce::Path shape;
    shape.addRoundedRectangle(plate, 5.0f);
    shape.addRoundedRectangle(window, 4.0f);
    // With the even-odd rule the inner rectangle becomes a hole. Non-zero winding would fill it as
    // well and hide the needle.
    shape.setUsingNonZeroWinding(false);

    juce::ColourGradient body(juce::Colour(0xff2a2c30), plate.getX(), plate.getY(), juce::Colour(0xff121315),
                              plate.getX(), plate.getBottom(), false);
    g.setGradientFill(body);
    g.fillPath(shape);

    // Raised plate: lit upper edge, shaded lower edge.
    juce::ColourGradient edge(juce::Colours::white.withAlpha(0.35f), plate.getX(), plate.getY(),
                              juce::Colours::black.withAlpha(0.7f), plate.getX(), plate.getBottom(), false);
    g.setGradientFill(edge);
    g.drawRoundedRectangle(plate.reduced(0.4f), 5.0f, 0.8f);

    // Polished ring around the glass.
    juce::ColourGradient ring(juce::Colour(0xff1a1b1d), window.getX(), window.getY(),
                              juce::Colour(0xffc8cbd0), window.getX(), window.getBottom(), false);
    g.setGradientFill(ring);
    // The 2-pixel stroke is centred 1 pixel outside the window, so it covers the plate from the
    // window's edge outwards and leaves the glass free.
    g.drawRoundedRectangle(window.expanded(1.0f), 5.0f, 2.0f);

    // Depth: the window's upper rim casts a shadow onto the scale, and the glass catches the light.
    juce::Path glass;
    glass.addRoundedRectangle(window, 4.0f);
    juce::ColourGradient shade(juce::Colours::black.withAlpha(0.55f), window.getX(), window.getY(),
                               juce::Colours::transparentBlack, window.getX(), window.getY() + 6.0f, false);
    // Shade and glare are painted into the transparent hole with low alpha, so they tint the
    // needle and scale below without covering them.
    g.setGradientFill(shade);
    g.fillPath(glass);
    juce::ColourGradient glare(juce::Colours::white.withAlpha(0.10f), window.getX(), window.getY(),
                               juce::Colours::transparentWhite, window.getX() + window.getWidth() * 0.35f,
                               window.getBottom(), false);
    g.setGradientFill(glare);
    g.fillPath(glass);

    const float angles[2] = {0.4f, 1.0f};
    int screw = 0;
    // The screws land at (571.5, 86.5) and (656.5, 86.5), on the plate well below the window,
    // which ends at y = 49.
    for (const float x : {plate.getX() + 7.0f, plate.getRight() - 7.0f})
        drawScrew(g, {x, plate.getBottom() - 8.0f}, 2.6f, angles[screw++]);
    return image;
}
} // namespace Artwork
