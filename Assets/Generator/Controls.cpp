#include "Artwork.h"

namespace Artwork
{
namespace
{
constexpr int knobFrameSize = 250;
constexpr int knobFrames = 180;
constexpr int lampSize = 236;
constexpr int leverSize = 150;

using Pt = juce::Point<float>;

Pt polar(Pt centre, float radius, float angle)
{
    return centre.getPointOnCircumference(radius, angle);
}

// Brightness of a surface facing the direction angle, lit from the upper left.
float lightFacing(float angle)
{
    return 0.5f + 0.5f * std::cos(angle + juce::MathConstants<float>::pi * 0.25f);
}

void fillWedges(juce::Graphics& g, Pt centre, float radius,
                const std::function<juce::Colour(float)>& colourAt)
{
    // Each wedge overlaps the next a little, so no seam shows between them.
    constexpr int wedges = 36;
    const float step = juce::MathConstants<float>::twoPi / wedges;
    for (int i = 0; i < wedges; ++i)
    {
        const float a = static_cast<float>(i) * step;
        juce::Path wedge;
        wedge.addPieSegment(disc(centre, radius), a - step * 0.6f, a + step * 0.6f, 0.0f);
        g.setColour(colourAt(a));
        g.fillPath(wedge);
    }
}

void drawKnob(juce::Graphics& g, float angle)
{
    const Pt c(knobFrameSize * 0.5f, knobFrameSize * 0.5f);
    const float skirt = knobFrameSize * knobSkirtFraction;
    const float cap = skirt * 0.80f;

    drawRoundShadow(g, c.translated(0.0f, 6.0f), skirt, 9.0f, 0.7f);

    // Black skirt, a little lighter where it faces the light.
    juce::ColourGradient body(juce::Colour(0xff3b3d41), c.x, c.y - skirt, juce::Colour(0xff0b0c0d), c.x,
                              c.y + skirt, false);
    g.setGradientFill(body);
    g.fillEllipse(disc(c, skirt));

    // Knurled rim: ridges turn with the knob, their shine stays with the light.
    constexpr int ridges = 30;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + static_cast<float>(i) * juce::MathConstants<float>::twoPi / ridges;
        const float shine = lightFacing(a);
        g.setColour(juce::Colours::white.withAlpha(0.06f + 0.22f * shine));
        g.drawLine({polar(c, cap + 4.0f, a), polar(c, skirt - 1.0f, a)}, 3.0f);
        const float b = a + juce::MathConstants<float>::pi / ridges;
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.drawLine({polar(c, cap + 4.0f, b), polar(c, skirt - 1.0f, b)}, 3.0f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawEllipse(disc(c, skirt - 0.6f), 1.2f);

    // White index on the skirt.
    g.setColour(juce::Colour(0xfff2efe6));
    g.drawLine({polar(c, cap + 3.0f, angle), polar(c, skirt - 1.5f, angle)}, 5.0f);

    // Step between skirt and cap.
    g.setColour(juce::Colour(0xff050506));
    g.fillEllipse(disc(c, cap + 3.0f));

    // Machined aluminium cap: the concentric turning marks catch the light in two opposite
    // sectors; they are round, so the cap looks the same at every angle.
    fillWedges(g, c, cap,
               [](float a)
               {
                   const float sheen =
                       0.5f + 0.5f * std::cos(2.0f * (a + juce::MathConstants<float>::pi * 0.25f));
                   const float level = 0.52f + 0.28f * sheen + 0.08f * lightFacing(a);
                   return juce::Colour::fromFloatRGBA(level * 0.97f, level * 0.98f, level, 1.0f);
               });
    // Chamfer: bright towards the light, dark away from it.
    juce::ColourGradient chamfer(juce::Colours::white.withAlpha(0.75f), c.x - cap, c.y - cap,
                                 juce::Colours::black.withAlpha(0.6f), c.x + cap * 0.7f, c.y + cap * 0.7f,
                                 false);
    g.setGradientFill(chamfer);
    g.drawEllipse(disc(c, cap - 1.5f), 3.0f);

    // Engraved pointer line on the cap: a dark groove with a lit lower lip.
    const Pt inner = polar(c, 14.0f, angle);
    const Pt outer = polar(c, cap - 7.0f, angle);
    const Pt lip(1.2f, 1.6f);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.drawLine({inner + lip, outer + lip}, 6.0f);
    g.setColour(juce::Colour(0xff141518));
    g.drawLine({inner, outer}, 6.0f);
}

void drawLens(juce::Graphics& g, Pt c, float radius, bool lit)
{
    if (lit)
    {
        juce::ColourGradient glow(juce::Colour(0xfffff6d0), c.translated(0.0f, -radius * 0.1f),
                                  juce::Colour(0xff9c3006), c.translated(radius, 0.0f), true);
        glow.addColour(0.35, juce::Colour(0xffffc75a));
        glow.addColour(0.75, juce::Colour(0xfff07812));
        g.setGradientFill(glow);
    }
    else
    {
        juce::ColourGradient glass(juce::Colour(0xff4a2216), c.translated(0.0f, radius * 0.2f),
                                   juce::Colour(0xff100503), c.translated(radius, 0.0f), true);
        glass.addColour(0.6, juce::Colour(0xff2c120b));
        g.setGradientFill(glass);
    }
    g.fillEllipse(disc(c, radius));

    // Faceted glass: faint rings catch the light.
    for (float r = radius * 0.3f; r < radius; r += radius * 0.17f)
    {
        g.setColour(juce::Colours::white.withAlpha(lit ? 0.10f : 0.05f));
        g.drawEllipse(disc(c, r), 1.5f);
    }

    // Reflection of the room light near the top left, and shade at the lens edge.
    juce::ColourGradient shine(juce::Colours::white.withAlpha(lit ? 0.55f : 0.35f), c.x - radius * 0.35f,
                               c.y - radius * 0.45f, juce::Colours::transparentWhite,
                               c.x - radius * 0.35f + radius * 0.45f, c.y - radius * 0.45f, true);
    g.setGradientFill(shine);
    g.fillEllipse(disc({c.x - radius * 0.35f, c.y - radius * 0.45f}, radius * 0.45f));
    juce::ColourGradient rim(juce::Colours::transparentBlack, c, juce::Colours::black.withAlpha(0.55f),
                             c.translated(radius, 0.0f), true);
    rim.addColour(0.8, juce::Colours::transparentBlack);
    g.setGradientFill(rim);
    g.fillEllipse(disc(c, radius));
}

juce::ColourGradient chromeGradient(Pt c, float radius, bool inverted)
{
    const auto light = juce::Colour(0xffeeeff1);
    const auto dark = juce::Colour(0xff44464a);
    juce::ColourGradient chrome(inverted ? dark : light, c.x - radius * 0.5f, c.y - radius,
                                inverted ? light : dark, c.x + radius * 0.5f, c.y + radius, false);
    chrome.addColour(0.45, juce::Colour(0xff9a9da2));
    return chrome;
}
// Rounds opaque pixels to fewer shades: at the size the knobs are shown the steps do not
// show, and the strip compresses to a fraction.
void reduceShades(juce::Image& image, int step)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    const auto round = [step](juce::uint8 v)
    { return static_cast<juce::uint8>(std::min(255, (v + step / 2) / step * step)); };
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
            if (p->getAlpha() == 255)
                p->setARGB(255, round(p->getRed()), round(p->getGreen()), round(p->getBlue()));
        }
}
} // namespace

juce::Image drawKnobStrip()
{
    juce::Image strip(juce::Image::ARGB, knobFrameSize, knobFrameSize * knobFrames, true);
    juce::Graphics g(strip);
    for (int frame = 0; frame < knobFrames; ++frame)
    {
        const float value = static_cast<float>(frame) / (knobFrames - 1);
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(0, frame * knobFrameSize);
        g.reduceClipRegion(0, 0, knobFrameSize, knobFrameSize);
        drawKnob(g, -knobHalfSweep + 2.0f * knobHalfSweep * value);
    }
    reduceShades(strip, 4);
    return strip;
}

juce::Image drawLamp(bool lit)
{
    // The lamps sit 34 editor pixels apart in 40-pixel boxes, so the bezel stays well inside the image.
    juce::Image image(juce::Image::ARGB, lampSize, lampSize, true);
    juce::Graphics g(image);
    const Pt c(lampSize * 0.5f, lampSize * 0.5f);
    const float bezel = 92.0f;
    const float lens = 72.0f;

    drawRoundShadow(g, c.translated(0.0f, 5.0f), bezel, 12.0f, 0.7f);
    g.setGradientFill(chromeGradient(c, bezel, false));
    g.fillEllipse(disc(c, bezel));
    g.setGradientFill(chromeGradient(c, bezel - 10.0f, true));
    g.fillEllipse(disc(c, bezel - 9.0f));
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillEllipse(disc(c, lens + 3.0f));
    drawLens(g, c, lens, lit);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawEllipse(disc(c, bezel - 0.5f), 1.5f);
    return image;
}

juce::Image drawLever(bool down)
{
    juce::Image image(juce::Image::ARGB, leverSize, leverSize, true);
    juce::Graphics g(image);
    const Pt c(leverSize * 0.5f, leverSize * 0.5f);
    const float direction = down ? 1.0f : -1.0f;

    // Hexagonal nut around a round bushing.
    drawRoundShadow(g, c.translated(0.0f, 4.0f), 40.0f, 10.0f, 0.7f);
    juce::Path nut;
    nut.addPolygon(c, 6, 42.0f, juce::MathConstants<float>::pi / 6.0f);
    g.setGradientFill(chromeGradient(c, 42.0f, false));
    g.fillPath(nut);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(nut, juce::PathStrokeType(1.5f));
    g.setGradientFill(chromeGradient(c, 26.0f, true));
    g.fillEllipse(disc(c, 26.0f));
    g.setColour(juce::Colour(0xff141516));
    g.fillEllipse(disc(c, 15.0f));

    // The lever seen from the front: a tapered bar ending in a ball, its shadow below it.
    const Pt tip = c.translated(0.0f, direction * 50.0f);
    juce::Path bar;
    bar.startNewSubPath(c.x - 9.0f, c.y);
    bar.lineTo(c.x + 9.0f, c.y);
    bar.lineTo(tip.x + 12.0f, tip.y);
    bar.lineTo(tip.x - 12.0f, tip.y);
    bar.closeSubPath();
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillPath(bar, juce::AffineTransform::translation(4.0f, 7.0f));
    g.fillEllipse(disc(tip.translated(4.0f, 7.0f), 16.0f));

    juce::ColourGradient barShade(juce::Colour(0xff5a5d62), c.x - 12.0f, c.y, juce::Colour(0xff3c3e42),
                                  c.x + 12.0f, c.y, false);
    barShade.addColour(0.35, juce::Colour(0xfff4f5f7));
    barShade.addColour(0.6, juce::Colour(0xffa4a7ac));
    g.setGradientFill(barShade);
    g.fillPath(bar);

    juce::ColourGradient ball(juce::Colours::white, tip.x - 6.0f, tip.y - 6.0f, juce::Colour(0xff404246),
                              tip.x + 16.0f, tip.y + 16.0f, true);
    ball.addColour(0.4, juce::Colour(0xffb8bbc0));
    g.setGradientFill(ball);
    g.fillEllipse(disc(tip, 16.0f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawEllipse(disc(tip, 16.0f), 1.2f);
    return image;
}
} // namespace Artwork
