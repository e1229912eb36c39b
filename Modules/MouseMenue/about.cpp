/*
 * Fills a fixed 300 by 300 component with the logo, two text lines, a link and a close button.
 * Both buttons report to buttonClicked: the link hands webAddress to the opener given to the
 * constructor and leaves the box open, while the close button ends the parent's modal state. The
 * component frees neither itself nor the parent.
 */
#include "about.h"

#include "VellacorAssets.h"

namespace
{
void setUpLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(15.0f, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
}
} // namespace

// opener must hold a callable: a link click calls it without a check, and an empty std::function
// throws.
about::about(const juce::String& serial, const juce::String& version,
             std::function<bool(const std::string&)> opener)
    : openPage(std::move(opener))
{
    setUpLabel(label_Version, "Version : " + version);
    addAndMakeVisible(label_Version);
    setUpLabel(label_Serial, "Serial number : " + serial);
    addAndMakeVisible(label_Serial);

    closeButton.setButtonText("Close");
    closeButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener(this);
    addAndMakeVisible(closeButton);

    // No URL of its own: JUCE would open it through a shell command line. The click comes
    // here and goes to the opener instead.
    webLink.setButtonText(webHost);
    webLink.setName(webHost);
    webLink.setTooltip(webHost);
    webLink.addListener(this);
    addAndMakeVisible(webLink);

    logoImage = juce::ImageCache::getFromMemory(VellacorAssets::Qvx_png, VellacorAssets::Qvx_pngSize);
    // The size change runs resized, so it comes after the children are set up.
    setSize(300, 300);
}

about::~about()
{
    closeButton.removeListener(this);
    webLink.removeListener(this);
}

void about::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colour(0xff07305c));
    g.fillRect(0, 0, 300, 150);
    g.setColour(juce::Colours::black);
    // Scales the whole logo to 230 by 80, centred in the coloured band: 35 + 230 + 35 = 300 across
    // and 35 + 80 + 35 = 150 down.
    g.drawImage(logoImage, 35, 35, 230, 80, 0, 0, logoImage.getWidth(), logoImage.getHeight());
}

void about::resized()
{
    label_Version.setBounds(88, 160, 128, 24);
    label_Serial.setBounds(48, 224, 200, 24);
    closeButton.setBounds(112, 256, 78, 24);
    webLink.setBounds(24, 192, 248, 24);
}

void about::buttonClicked(juce::Button* button)
{
    if (button == &webLink)
    {
        openPage(webAddress);
        return;
    }
    // Ends the window's modal state; whoever shows the box frees it in the modal callback.
    if (button == &closeButton && getParentComponent() != nullptr)
        getParentComponent()->exitModalState(0);
}
