// The editor's pictures, decoded once per process and shared by every editor. Decoding the
// film strips takes far too long for the message thread, so workers decode the pictures in
// groups, side by side, each group only once someone asks for it; the editors are told on
// the message thread. Decoded images are never changed afterwards.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_graphics/juce_graphics.h>

class PanelImages : public std::enable_shared_from_this<PanelImages>
{
public:
    // Bits of a set of groups.
    enum Group : unsigned
    {
        animation = 1, // the load animation
        panel = 2,     // what the front panel and the no-unit page draw
        presets = 4    // the preset page's background and folder icon
    };

    struct Pictures
    {
        juce::Image loadAnimation;
        juce::Image front;
        juce::Image sadFace;
        juce::Image knobStrip;
        juce::Image bezel;
        juce::Image lampDark, lampLit;
        juce::Image leverDown, leverUp;
        juce::Image presetPage;
        juce::Image folderIcon;
    };

    // The process's holder; a new one (nothing decoded yet) once no one holds the last.
    static std::shared_ptr<PanelImages> Shared();

    // The groups decoded so far.
    unsigned Ready() const;
    // The pictures decoded so far (copies share the pixel data).
    Pictures GetPictures() const;

    // Starts decoding those of the groups that have not started, and calls changed on the
    // message thread with each of the others as it arrives. Returns the groups that were ready
    // already; they are not reported. The callback must check by itself whether its receiver
    // still exists.
    unsigned Request(unsigned groups, std::function<void(Group)> changed);

    // The frame count of a film strip: frames are square and stacked top to bottom.
    static int FramesOf(const juce::Image& strip);

    // A PNG decoded row by row straight into the image: JUCE's loader first decodes the whole
    // picture into a buffer of its own, which for a film strip costs tens of megabytes and a
    // pass over them. Damaged data gives an invalid image. Other formats go through JUCE.
    static juce::Image Decode(const void* data, size_t size);

private:
    struct Job;
    static const std::vector<Job>& Jobs();
    void run(const Job& job);

    struct Listener
    {
        unsigned waitingFor;
        std::function<void(Group)> changed;
    };

    mutable std::mutex mutex;
    unsigned ready = 0;
    unsigned started = 0;
    // Jobs of each group still running, indexed by the group's bit number.
    int running[3] = {};
    Pictures pictures;
    std::vector<Listener> listeners;
};
