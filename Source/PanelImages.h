// The editor's big pictures, decoded once per process and shared by every editor. Film
// strips take far too long to decode on the message thread, so a worker decodes them
// (the load animation first, so that a waiting editor can turn it) and the editors are
// told on the message thread. Decoded images are never changed afterwards.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_graphics/juce_graphics.h>

class PanelImages : public std::enable_shared_from_this<PanelImages>
{
public:
    enum class Stage
    {
        none,
        animation, // the load animation is there
        all        // every picture is there
    };

    struct Pictures
    {
        juce::Image loadAnimation;
        juce::Image front;
        juce::Image greyFront;
        juce::Image sadFace;
        juce::Image knobStrip;
        juce::Image presetPage;
        juce::Image folderIcon;
    };

    // The process's holder; a new one (nothing decoded yet) once no one holds the last.
    static std::shared_ptr<PanelImages> Shared();

    Stage GetStage() const;
    // The pictures decoded so far (copies share the pixel data).
    Pictures GetPictures() const;

    // Calls changed on the message thread for each stage reached from now on, and starts the
    // decoding if it has not started. A stage reached before the call is not reported: ask
    // GetStage first. The callback must check by itself whether its receiver still exists.
    void Request(std::function<void(Stage)> changed);

    // The frame count of a film strip: frames are square and stacked top to bottom.
    static int FramesOf(const juce::Image& strip);

private:
    void decode();
    void reach(Stage stage);

    mutable std::mutex mutex;
    Stage stage = Stage::none;
    bool started = false;
    Pictures pictures;
    std::vector<std::function<void(Stage)>> listeners;
};
