// The about box's content: the maker's logo, the plug-in's version, the serial number of the
// unit in use and a link to the maker's web page. It covers the alert window it is shown in.
#pragma once

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

class about : public juce::Component, public juce::Button::Listener
{
public:
    // The maker's web page: a placeholder on a reserved host until the real one is known.
    static constexpr const char* webAddress = "https://www.quorvane.example/";
    static constexpr const char* webHost = "www.quorvane.example";

    // openPage is handed webAddress when the link is clicked.
    about(const juce::String& serial, const juce::String& version,
          std::function<bool(const std::string&)> openPage);
    ~about() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    juce::Label label_Version{"label_Version"};
    juce::Label label_Serial{"label_Serial"};
    juce::TextButton closeButton{"new button"};
    juce::HyperlinkButton webLink;
    juce::Image logoImage;
    std::function<bool(const std::string&)> openPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(about)
};
