/*
 * Supplies the shared drawing pieces: fonts read from files, a circle's bounding square, a soft
 * shadow and a screw. Both font functions load their typeface through loadTypeface on the first
 * call and keep it in a static, so later calls only set the height. drawScrew builds on disc and
 * drawRoundShadow and paints from back to front: shadow, countersink, head, cross, outline.
 */
#include "Artwork.h"

namespace Artwork
{
namespace
{
// Debian's fonts-dejavu-core.
const char* const fontFolder = "/usr/share/fonts/truetype/dejavu/";

// Ends the whole program with exit code 1 when the file cannot be read, so the font functions need
// no check of their own.
juce::Typeface::Ptr loadTypeface(const char* fileName)
{
    juce::MemoryBlock data;
    const auto file = juce::File(fontFolder).getChildFile(fileName);
    if (!file.loadFileAsData(data))
    {
        std::fprintf(stderr, "cannot read %s (install fonts-dejavu-core)\n",
                     file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}
} // namespace

juce::Font labelFont(float height)
{
    static const auto typeface = loadTypeface("DejaVuSansCondensed-Bold.ttf");
    return juce::Font(typeface).withHeight(height);
}

juce::Font nameFont(float height)
{
    static const auto typeface = loadTypeface("DejaVuSans-ExtraLight.ttf");
    return juce::Font(typeface).withHeight(height);
}

juce::Rectangle<float> disc(juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
}

// Callers shift the centre downwards and paint the part afterwards, so only the rim that sticks
// out stays visible.
void drawRoundShadow(juce::Graphics& g, juce::Point<float> centre, float radius, float spread, float alpha)
{
    const float outer = radius + spread;
    juce::ColourGradient shadow(juce::Colours::black.withAlpha(alpha), centre,
                                juce::Colours::transparentBlack, centre.translated(outer, 0.0f), true);
    // Up to the part's edge the shadow keeps at least 80 % of its strength, then fades out within
    // the spread. Radius 92 with spread 12 puts this stop at 92 / 104 = 0.885.
    shadow.addColour(radius / outer, juce::Colours::black.withAlpha(alpha * 0.8f));
    g.setGradientFill(shadow);
    g.fillEllipse(disc(centre, outer));
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    const auto head = disc(centre, radius);
    drawRoundShadow(g, centre.translated(0.0f, radius * 0.15f), radius, radius * 0.35f, 0.6f);

    // Countersink: the dark ring the head sits in.
    g.setColour(juce::Colour(0xff0c0d0e));
    g.fillEllipse(head.expanded(radius * 0.08f));

    // Domed head lit from the top left.
    juce::ColourGradient dome(juce::Colour(0xffd8dade), head.getX() + radius * 0.6f,
                              head.getY() + radius * 0.5f, juce::Colour(0xff505358), head.getRight(),
                              head.getBottom(), true);
    dome.addColour(0.55, juce::Colour(0xff8c9096));
    g.setGradientFill(dome);
    g.fillEllipse(head);

    // Cross recess: a dark slot with a light lower edge.
    const float arm = radius * 0.62f;
    const float width = radius * 0.24f;
    for (int i = 0; i < 2; ++i)
    {
        const float a = angle + static_cast<float>(i) * juce::MathConstants<float>::halfPi;
        const juce::Point<float> d(std::cos(a) * arm, std::sin(a) * arm);
        juce::Line<float> slot(centre - d, centre + d);
        // The light copy goes first, shifted down and right by a fraction of the width, so the
        // dark slot leaves just a sliver of it showing.
        g.setColour(juce::Colours::white.withAlpha(0.35f));
        const juce::Point<float> edge(width * 0.2f, width * 0.3f);
        g.drawLine({slot.getStart() + edge, slot.getEnd() + edge}, width);
        g.setColour(juce::Colour(0xff1a1b1d));
        g.drawLine(slot, width);
    }
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawEllipse(head, radius * 0.06f);
}
} // namespace Artwork
