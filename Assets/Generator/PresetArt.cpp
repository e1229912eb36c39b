// The preset page's pictures: the page's backdrop, drawn half transparent over the page's
// blue, and the folder icon beside folder rows.
#include "Artwork.h"

namespace Artwork
{
namespace
{
constexpr int pageWidth = 2560;
constexpr int pageHeight = 1600;
constexpr int iconSize = 1600;
} // namespace

// Paints back to front: ground, strokes, sheen, title plate, then the corner screws. Later layers
// cover earlier ones, so the order matters. The image has no alpha channel, so any transparency
// has to be applied when it is shown.
juce::Image drawPresetPage()
{
    juce::Image image(juce::Image::RGB, pageWidth, pageHeight, true);
    juce::Graphics g(image);
    const auto w = static_cast<float>(pageWidth);
    const auto h = static_cast<float>(pageHeight);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff2b3038), 0.0f, 0.0f, juce::Colour(0xff111419), w, h, false));
    g.fillAll();

    // Brushed metal: fine horizontal strokes whose brightness drifts slowly down the sheet.
    juce::Random random(20240117);
    // The generator has a fixed seed, so repeated runs give the same strokes. Stepping by two
    // leaves the ground gradient bare on the odd rows.
    for (int y = 0; y < pageHeight; y += 2)
    {
        const float shade = 0.025f + 0.03f * random.nextFloat();
        g.setColour(juce::Colours::white.withAlpha(shade));
        g.fillRect(0, y, pageWidth, 1);
    }
    // A broad sheen across the upper left, where the columns stand.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.10f), w * 0.15f, 0.0f,
                                           juce::Colours::transparentWhite, w * 0.45f, h * 0.35f, true));
    g.fillRect(0.0f, 0.0f, w, h * 0.5f);

    // The title plate at the right, beside the name field and "Save".
    const juce::Rectangle<float> plate(1130.0f, 24.0f, 460.0f, 140.0f);
    // The shadow goes down before the plate, which then hides it except for a margin of 6 pixels
    // at the right and 8 below.
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(plate.translated(6.0f, 8.0f), 18.0f);
    g.setColour(juce::Colour(0xff3b414b));
    g.fillRoundedRectangle(plate, 18.0f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.drawRoundedRectangle(plate.reduced(6.0f), 14.0f, 3.0f);
    g.setColour(juce::Colour(0xffe8eaee));
    g.setFont(nameFont(86.0f));
    // removeFromTop() and removeFromBottom() act on temporary copies, so both texts are placed
    // from the whole plate. The boxes overlap (y 24 to 134 and 112 to 164), but the centred lines
    // sit near 79 and 138.
    g.drawText("PRESETS", plate.reduced(20.0f, 0.0f).removeFromTop(110.0f), juce::Justification::centred);
    g.setFont(labelFont(34.0f));
    g.setColour(juce::Colour(0xffe07a1f));
    g.drawText("VELLACOR", plate.reduced(20.0f, 0.0f).removeFromBottom(52.0f), juce::Justification::centred);

    for (const auto& centre :
         {juce::Point<float>(40.0f, 40.0f), juce::Point<float>(w - 40.0f, 40.0f),
          juce::Point<float>(40.0f, h - 40.0f), juce::Point<float>(w - 40.0f, h - 40.0f)})
        drawScrew(g, centre, 16.0f, 0.6f);
    return image;
}

juce::Image drawFolderIcon()
{
    juce::Image image(juce::Image::ARGB, iconSize, iconSize, true);
    juce::Graphics g(image);
    const auto s = static_cast<float>(iconSize);
    // The folder's measures are fractions of the side, so it scales with iconSize; here the
    // outline is 1600 * 0.035 = 56 pixels.
    const float outline = s * 0.035f;

    juce::Path back;
    back.startNewSubPath(s * 0.08f, s * 0.24f);
    back.lineTo(s * 0.40f, s * 0.24f);
    back.lineTo(s * 0.47f, s * 0.32f);
    back.lineTo(s * 0.92f, s * 0.32f);
    back.lineTo(s * 0.92f, s * 0.84f);
    back.lineTo(s * 0.08f, s * 0.84f);
    back.closeSubPath();
    // The radius of 64 pixels matches the front's corners, so the lower corners of both shapes
    // coincide.
    back = back.createPathWithRoundedCorners(s * 0.04f);
    g.setColour(juce::Colour(0xffc98a1a));
    g.fillPath(back);

    juce::Path front;
    front.addRoundedRectangle(s * 0.08f, s * 0.40f, s * 0.84f, s * 0.44f, s * 0.04f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffd366), 0.0f, s * 0.40f,
                                           juce::Colour(0xffe9a92c), 0.0f, s * 0.84f, false));
    g.fillPath(front);

    // Both outlines follow both fills; stroked earlier, the back's line would be partly covered by
    // the front.
    g.setColour(juce::Colour(0xff6b4508));
    g.strokePath(back, juce::PathStrokeType(outline, juce::PathStrokeType::curved));
    g.strokePath(front, juce::PathStrokeType(outline, juce::PathStrokeType::curved));
    return image;
}
} // namespace Artwork
