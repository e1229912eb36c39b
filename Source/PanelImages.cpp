/*
 * Decodes the embedded pictures on worker threads and hands them to the editors. Request works out
 * under the lock which groups are ready, which are under way and which must start, records the
 * caller as a listener and starts one worker per job. A worker decodes without the lock, then
 * stores its pictures under it; the last job of a group marks the group ready and posts the
 * listeners' callbacks to the message thread. PNG data goes through libpng straight into the
 * image; libpng's errors come back by long jump, so the functions that call setjmp are kept small.
 */
#include "PanelImages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <png.h>

#if JUCE_LINUX
#include <sys/mman.h>
#endif

#include <juce_events/juce_events.h>

#include "../Modules/GlobalData/WorkerThreads.h"
#include "VellacorAssets.h"

namespace
{
struct PngSource
{
    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};

void readFromSource(png_structp png, png_bytep out, png_size_t length)
{
    auto& source = *static_cast<PngSource*>(png_get_io_ptr(png));
    // position never passes size, so this subtraction cannot wrap, while position + length could.
    // png_error does not return.
    if (length > source.size - source.position)
        png_error(png, "truncated");
    std::memcpy(out, source.data + source.position, length);
    source.position += length;
}

// libpng reports errors by a long jump back into the function that set it: these two hold no
// object with a destructor. The rows come as 8-bit BGR or BGRA, the byte order of JUCE's pixels.
[[noreturn]] void jumpBack(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

bool readHeader(png_structp png, png_infop info, bool& hasAlpha, int& passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // The conversions must be set between png_read_info and png_read_update_info, which makes the
    // channel count below describe the converted rows. A grey picture without transparency arrives
    // as 3 channels, one with it as 4.
    passes = png_set_interlace_handling(png);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const auto channels = png_get_channels(png, info);
    hasAlpha = channels == 4;
    return channels == 3 || channels == 4;
}

// A film strip is tens of megabytes of fresh memory: in huge pages it is touched with a few hundred
// page faults rather than with ten thousands, which take longer than the decoding itself.
void preferHugePages([[maybe_unused]] const juce::Image::BitmapData& pixels)
{
#if JUCE_LINUX
    constexpr auto hugePage = static_cast<std::uintptr_t>(2 * 1024 * 1024);
    const auto start = reinterpret_cast<std::uintptr_t>(pixels.data);
    const auto end =
        start + static_cast<std::uintptr_t>(pixels.lineStride) * static_cast<std::uintptr_t>(pixels.height);
    // Only whole huge pages inside the buffer count: with 2 MiB pages, a buffer from 3 to 9 MiB
    // gives first = 4 and last = 8. A buffer that holds no whole page is left alone.
    const auto first = (start + hugePage - 1) & ~(hugePage - 1);
    const auto last = end & ~(hugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// An interlaced picture comes in passes, each over every row.
bool readRows(png_structp png, const juce::Image::BitmapData& pixels, int passes)
{
    // The jump target of readHeader died when that function returned, so it is set again here
    // before libpng can report an error.
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < pixels.height; ++y)
            png_read_row(png, pixels.getLinePointer(y), nullptr);
    return true;
}

juce::Image decodePng(const void* data, size_t size)
{
    PngSource source{static_cast<const juce::uint8*>(data), size};
    auto png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
    auto info = png != nullptr ? png_create_info_struct(png) : nullptr;
    juce::Image image;
    bool hasAlpha = false;
    int passes = 1;
    if (info != nullptr)
    {
        png_set_read_fn(png, &source, readFromSource);
        if (readHeader(png, info, hasAlpha, passes))
        {
            // The final false leaves the pixels uncleared: every row is written below, or the
            // image is dropped.
            image = juce::Image(hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                                static_cast<int>(png_get_image_width(png, info)),
                                static_cast<int>(png_get_image_height(png, info)), false);
            const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            preferHugePages(pixels);
            if (!readRows(png, pixels, passes))
                image = {};
            else if (hasAlpha)
                for (int y = 0; y < pixels.height; ++y)
                {
                    auto* line = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
                    // PNG stores colours independent of alpha, JUCE expects them multiplied by it:
                    // red 200 at alpha 128 becomes 100.
                    for (int x = 0; x < pixels.width; ++x)
                        line[x].premultiply();
                }
        }
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
} // namespace

juce::Image PanelImages::Decode(const void* data, size_t size)
{
    constexpr size_t signatureSize = 8;
#if !JUCE_BIG_ENDIAN
    // Also for a damaged PNG, which JUCE's loader does not survive.
    if (size >= signatureSize && png_sig_cmp(static_cast<png_const_bytep>(data), 0, signatureSize) == 0)
        return decodePng(data, size);
#endif
    return juce::ImageFileFormat::loadFrom(data, size);
}

// The pictures one worker decodes, in order.
struct PanelImages::Job
{
    struct Picture
    {
        juce::Image Pictures::*slot;
        const char* data;
        int size;
    };
    Group group;
    std::vector<Picture> pictures;
};

// The knob strip alone takes about as long as the rest of the panel: a worker of its own.
const std::vector<PanelImages::Job>& PanelImages::Jobs()
{
    using namespace VellacorAssets;
    using P = Pictures;
    // Static, so the job pointers that Request hands to the workers stay valid.
    static const std::vector<Job> list = {
        {PanelImages::animation, {{&P::loadAnimation, loading_png, loading_pngSize}}},
        {PanelImages::panel, {{&P::knobStrip, knob_strip_png, knob_strip_pngSize}}},
        {PanelImages::panel,
         {{&P::front, panel_png, panel_pngSize},
          {&P::bezel, bezel_png, bezel_pngSize},
          {&P::lampDark, lamp_dark_png, lamp_dark_pngSize},
          {&P::lampLit, lamp_lit_png, lamp_lit_pngSize},
          {&P::leverDown, switch_down_png, switch_down_pngSize},
          {&P::leverUp, switch_up_png, switch_up_pngSize},
          {&P::sadFace, sad_face_png, sad_face_pngSize}}},
        {PanelImages::presets, {{&P::presetPage, preset_page_png, preset_page_pngSize}}},
        {PanelImages::presets, {{&P::folderIcon, folder_icon_png, folder_icon_pngSize}}},
    };
    return list;
}

namespace
{
// Turns the flag 1, 2 or 4 into the index 0, 1 or 2 of running.
int bitNumber(PanelImages::Group group)
{
    return group == PanelImages::animation ? 0 : group == PanelImages::panel ? 1 : 2;
}
} // namespace

std::shared_ptr<PanelImages> PanelImages::Shared()
{
    static std::mutex sharedMutex;
    static std::weak_ptr<PanelImages> shared;
    // Held over both the look and the creation, so two callers at once cannot make two holders.
    const std::lock_guard<std::mutex> lock(sharedMutex);
    auto images = shared.lock();
    if (!images)
    {
        images = std::make_shared<PanelImages>();
        shared = images;
    }
    return images;
}

unsigned PanelImages::Ready() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return ready;
}

PanelImages::Pictures PanelImages::GetPictures() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return pictures;
}

int PanelImages::FramesOf(const juce::Image& strip)
{
    // A strip 100 wide and 6400 high has 64 frames; an invalid one has 0, which Knob::SetFilmStrip
    // takes as no strip.
    return strip.isValid() && strip.getWidth() > 0 ? strip.getHeight() / strip.getWidth() : 0;
}

unsigned PanelImages::Request(unsigned groups, std::function<void(Group)> changed)
{
    std::vector<const Job*> toStart;
    unsigned readyBefore = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        readyBefore = groups & ready;
        const unsigned waitingFor = groups & ~ready;
        if (waitingFor == 0)
            return readyBefore;
        // Registered under the same lock that read ready, so a group cannot finish unnoticed in
        // between. With animation ready, a request for animation and panel waits for 2 and returns
        // 1.
        listeners.push_back({waitingFor, std::move(changed)});
        const unsigned starting = waitingFor & ~started;
        started |= starting;
        for (const auto& job : Jobs())
            if ((job.group & starting) != 0)
            {
                toStart.push_back(&job);
                ++running[bitNumber(job.group)];
            }
    }
    // Each worker holds the object through this pointer, even if all editors close meanwhile.
    auto self = shared_from_this();
    for (const auto* job : toStart)
        // Without a worker registry (no live instance) there is no one to join a thread: decode here.
        if (!WorkerThreads::start([self, job] { self->run(*job); }))
            run(*job);
    return readyBefore;
}

void PanelImages::run(const Job& job)
{
    std::vector<juce::Image> decoded;
    for (const auto& picture : job.pictures)
        decoded.push_back(Decode(picture.data, static_cast<size_t>(picture.size)));

    std::vector<std::function<void(Group)>> toTell;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < decoded.size(); ++i)
            pictures.*(job.pictures[i].slot) = decoded[i];
        // The panel group has two jobs: the first to finish takes its count from 2 to 1 and
        // leaves, the second reaches 0 and reports the group.
        if (--running[bitNumber(job.group)] > 0)
            return;
        ready |= job.group;
        for (auto& listener : listeners)
            if ((listener.waitingFor & job.group) != 0)
            {
                listener.waitingFor &= ~static_cast<unsigned>(job.group);
                toTell.push_back(listener.changed);
            }
        listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                       [](const Listener& listener) { return listener.waitingFor == 0; }),
                        listeners.end());
    }
    // Called outside the lock and through the message queue, so a callback may call GetPictures or
    // Request, which lock the same mutex.
    for (auto& listener : toTell)
        juce::MessageManager::callAsync([listener, group = job.group] { listener(group); });
}
