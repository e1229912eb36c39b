#include "PanelImages.h"

#include <juce_events/juce_events.h>

#include "../Modules/GlobalData/WorkerThreads.h"
#include "VellacorAssets.h"

namespace
{
juce::Image decodeImage(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}
} // namespace

std::shared_ptr<PanelImages> PanelImages::Shared()
{
    static std::mutex sharedMutex;
    static std::weak_ptr<PanelImages> shared;
    const std::lock_guard<std::mutex> lock(sharedMutex);
    auto images = shared.lock();
    if (!images)
    {
        images = std::make_shared<PanelImages>();
        shared = images;
    }
    return images;
}

PanelImages::Stage PanelImages::GetStage() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return stage;
}

PanelImages::Pictures PanelImages::GetPictures() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return pictures;
}

int PanelImages::FramesOf(const juce::Image& strip)
{
    return strip.isValid() && strip.getWidth() > 0 ? strip.getHeight() / strip.getWidth() : 0;
}

void PanelImages::Request(std::function<void(Stage)> changed)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (stage == Stage::all)
            return;
        listeners.push_back(std::move(changed));
        if (started)
            return;
        started = true;
    }
    auto self = shared_from_this();
    // Without a worker registry (no live instance) there is no one to join a thread: decode here.
    if (!WorkerThreads::start([self] { self->decode(); }))
        decode();
}

void PanelImages::decode()
{
    using namespace VellacorAssets;
    auto animation = decodeImage(loading_png, loading_pngSize);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pictures.loadAnimation = animation;
    }
    reach(Stage::animation);

    auto front = decodeImage(panel_png, panel_pngSize);
    auto grey = front.createCopy();
    grey.desaturate();
    auto sadFace = decodeImage(sad_face_png, sad_face_pngSize);
    auto knobStrip = decodeImage(knob_strip_png, knob_strip_pngSize);
    auto presetPage = decodeImage(preset_page_png, preset_page_pngSize);
    auto folderIcon = decodeImage(folder_icon_png, folder_icon_pngSize);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pictures.front = front;
        pictures.greyFront = grey;
        pictures.sadFace = sadFace;
        pictures.knobStrip = knobStrip;
        pictures.presetPage = presetPage;
        pictures.folderIcon = folderIcon;
    }
    reach(Stage::all);
}

void PanelImages::reach(Stage newStage)
{
    std::vector<std::function<void(Stage)>> toTell;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stage = newStage;
        toTell = listeners;
        if (newStage == Stage::all)
            listeners.clear();
    }
    for (auto& listener : toTell)
        juce::MessageManager::callAsync([listener, newStage] { listener(newStage); });
}
