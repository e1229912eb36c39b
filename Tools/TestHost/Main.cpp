// Loads the plug-in through JUCE's hosting classes and runs one scripted check:
//   VellacorTestHost <plugin .vst3 or the .so inside it> <check> [arguments]
// Prints what it saw and exits 0 when the check passed.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX
#include <unistd.h>

#include "ScreenGrab.h"
#endif

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The clock the unit simulator stamps its capture with.
double unixSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One line of output, flushed at once: a driver reads it while the host still runs.
void printLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

int intArgument(const juce::StringArray& args, int index, int fallback)
{
    return index < args.size() ? args[index].getIntValue() : fallback;
}

juce::File bundleOf(const juce::File& given)
{
    for (auto file = given; file != file.getParentDirectory(); file = file.getParentDirectory())
        if (file.hasFileExtension(".vst3"))
            return file;
    return given;
}

struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    double loadSeconds = 0.0; // loading the module and scanning it, which creates one component

    bool load(const juce::File& plugin)
    {
        const auto start = Clock::now();
        const auto found = find(plugin);
        loadSeconds = secondsSince(start);
        return found;
    }

    bool find(const juce::File& plugin)
    {
        formats.addDefaultFormats();
        for (auto* format : formats.getFormats())
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile(found, bundleOf(plugin).getFullPathName());
            if (!found.isEmpty())
            {
                description = *found[0];
                return true;
            }
        }
        return false;
    }

    Instance create()
    {
        juce::String error;
        auto instance = formats.createPluginInstance(description, 48000.0, 256, error);
        if (instance == nullptr)
            std::printf("create failed: %s\n", error.toRawUTF8());
        return instance;
    }
};

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop up to a moment, in slices short enough to keep a schedule to the millisecond.
void pumpUntil(Clock::time_point deadline)
{
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pump(static_cast<int>(std::clamp<long long>(left, 1, 20)));
    }
}

bool fail(const juce::String& why)
{
    std::printf("FAIL: %s\n", why.toRawUTF8());
    return false;
}

// Creates count instances, letting the message loop run gapMs after each.
bool createInstances(Host& host, int count, int gapMs, std::vector<Instance>& instances)
{
    for (int i = 0; i < count; ++i)
    {
        auto plugin = host.create();
        if (plugin == nullptr)
            return fail("instance " + juce::String(i));
        instances.push_back(std::move(plugin));
        pump(gapMs);
    }
    return true;
}

// Name and the nine parameters with their exact names. JUCE's VST3 wrapper adds its own
// "Bypass" parameter after them, since VST3 hosts expect one.
bool checkInfo(Host& host, const juce::StringArray&)
{
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(100);
    std::printf("name: %s\n", plugin->getName().toRawUTF8());
    const juce::StringArray expected{"LowBoost",   "Low Freq", "High Freq", "High Boost", "Output",
                                     "Threshhold", "Attack",   "Release",   "Ratio"};
    const auto& parameters = plugin->getParameters();
    std::printf("parameters: %d\n", parameters.size());
    auto names = expected;
    names.add("Bypass");
    bool ok = plugin->getName() == "Vellacor" && parameters.size() == names.size();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName(64);
        std::printf("  %d: %s\n", i, name.toRawUTF8());
        ok = ok && i < names.size() && name == names[i];
    }
    return ok || fail("name or parameters differ");
}

// Audio leaves the plug-in exactly as it came in.
bool checkBitExact(Host& host, const juce::StringArray&)
{
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    plugin->prepareToPlay(48000.0, 256);
    juce::Random random(42);
    for (int block = 0; block < 50; ++block)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(channel, i, random.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> original(buffer);
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp(buffer.getReadPointer(channel), original.getReadPointer(channel),
                            256 * sizeof(float)) != 0)
                return fail("block " + juce::String(block) + " channel " + juce::String(channel) +
                            " changed");
        pump(1);
    }
    plugin->releaseResources();
    std::printf("50 blocks bit-exact\n");
    return true;
}

// Creates N instances, lets them run for a while, then destroys them one by one, timing each destructor.
bool checkInstances(Host& host, const juce::StringArray& args)
{
    const int count = args.isEmpty() ? 20 : args[0].getIntValue();
    const int settleMs = args.size() < 2 ? 500 : args[1].getIntValue();
    std::vector<Instance> instances;
    if (!createInstances(host, count, 20, instances))
        return false;
    pump(settleMs);
    double slowest = 0.0;
    for (auto& plugin : instances)
    {
        const auto start = Clock::now();
        plugin.reset();
        slowest = std::max(slowest, secondsSince(start));
        pump(5);
    }
    std::printf("%d instances destroyed, slowest destructor %.3f s\n", count, slowest);
    return slowest < 1.0 || fail("a destructor took 1 s or more");
}

// The plug-in's own chunk as JUCE's VST3 host stores it: base64 inside a "VST3PluginState" element.
juce::MemoryBlock hostStateHolding(const juce::MemoryBlock& pluginChunk)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(pluginChunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

juce::MemoryBlock pluginChunkIn(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (auto state = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                            static_cast<int>(hostState.getSize())))
        if (auto* component = state->getChildByName("IComponent"))
            chunk.fromBase64Encoding(component->getAllSubText());
    return chunk;
}

// The framework appends data of its own to the plug-in's chunk.
bool startsWith(const juce::MemoryBlock& block, const juce::MemoryBlock& prefix)
{
    return block.getSize() >= prefix.getSize() &&
           std::memcmp(block.getData(), prefix.getData(), prefix.getSize()) == 0;
}

const char* const knobTexts[9] = {"0.1", "0.18", "0.26", "0.34", "0.42", "0.5", "0.58", "0.66", "0.74"};

float knobValue(int i)
{
    return juce::String(knobTexts[i]).getFloatValue();
}

// The plug-in's framing written out by hand: magic, length, the text, a zero byte.
juce::MemoryBlock framed(const std::string& xml)
{
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The plug-in's chunk with one line of XML.
juce::MemoryBlock exampleChunk()
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Root>";
    for (int i = 0; i < 9; ++i)
        xml << "<Knob" << i << ">" << knobTexts[i] << "</Knob" << i << ">";
    xml << "<Deactivate>1</Deactivate><Hz60>1</Hz60><Hz120>0</Hz120><EqComp>1</EqComp><Bypass>1</Bypass></"
           "Root>";
    return framed(xml.toStdString());
}

// The nine knob parameters; the wrapper's own "Bypass" follows them.
bool knobsHold(juce::AudioPluginInstance& plugin, const std::function<float(int)>& expected)
{
    const auto& parameters = plugin.getParameters();
    bool ok = parameters.size() >= 9;
    for (int i = 0; ok && i < 9; ++i)
    {
        const float value = parameters[i]->getValue();
        std::printf("  %d: %.3f (expected %.3f)\n", i, value, expected(i));
        ok = std::abs(value - expected(i)) < 0.001f;
    }
    return ok;
}

bool knobsAreRestored(juce::AudioPluginInstance& plugin)
{
    return knobsHold(plugin, knobValue);
}

// Restores a known chunk, saves the state, restores that into a fresh instance: every knob
// reaches the host and the plug-in's chunk comes back byte for byte (switches included).
bool checkStateRoundTrip(Host& host, const juce::StringArray&)
{
    const auto chunk = exampleChunk();
    auto first = host.create();
    if (first == nullptr)
        return fail("no instance");
    pump(100);
    const auto given = hostStateHolding(chunk);
    first->setStateInformation(given.getData(), static_cast<int>(given.getSize()));
    pump(100);
    std::printf("first instance:\n");
    if (!knobsAreRestored(*first))
        return fail("the first instance did not take the chunk");
    juce::MemoryBlock state;
    first->getStateInformation(state);
    if (!startsWith(pluginChunkIn(state), chunk))
        return fail("the first instance wrote another chunk: " + pluginChunkIn(state).toString());
    first.reset();

    auto second = host.create();
    if (second == nullptr)
        return fail("no second instance");
    pump(100);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pump(200);
    std::printf("second instance:\n");
    if (!knobsAreRestored(*second))
        return fail("the second instance did not restore the knobs");
    juce::MemoryBlock again;
    second->getStateInformation(again);
    if (!startsWith(pluginChunkIn(again), chunk))
        return fail("the second instance wrote another chunk: " + pluginChunkIn(again).toString());
    std::printf("chunk of %d bytes survived two instances\n", static_cast<int>(chunk.getSize()));
    return true;
}

// Hands the plug-in a chunk as a host restoring a project does; the seconds the call took.
double restoreTimed(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginChunk)
{
    const auto state = hostStateHolding(pluginChunk);
    const auto start = Clock::now();
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return secondsSince(start);
}

// Chunks from a damaged or crafted project: each call returns within 1 s. An instruction inside
// an element is well-formed XML, so its knob is applied; a cut reference and bytes that are not
// UTF-8 make the chunk unreadable, and the state stays as it was.
bool checkOutsideState(Host& host, const juce::StringArray&)
{
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(100);
    restoreTimed(*plugin, exampleChunk());
    pump(100);
    if (!knobsAreRestored(*plugin))
        return fail("the known chunk was not taken");
    juce::MemoryBlock before;
    plugin->getStateInformation(before);

    const std::pair<const char*, juce::MemoryBlock> unreadable[] = {
        {"cut character reference", juce::MemoryBlock("VC2!\x06\0\0\0<a>&#x", 14)},
        {"cut UTF-8 sequence", juce::MemoryBlock("VC2!\x04\0\0\0<a>\xC3", 12)},
        {"overlong form", framed("<Root>\xC0\x80" + std::string(4096, 'A') + "</Root>")}};
    for (const auto& [name, chunk] : unreadable)
    {
        const double seconds = restoreTimed(*plugin, chunk);
        pump(100);
        std::printf("%s: restored in %.3f s\n", name, seconds);
        if (seconds >= 1.0)
            return fail(juce::String(name) + " took 1 s or more");
        juce::MemoryBlock after;
        plugin->getStateInformation(after);
        if (pluginChunkIn(after) != pluginChunkIn(before))
            return fail(juce::String(name) + " changed the state: " + pluginChunkIn(after).toString());
    }

    const double seconds = restoreTimed(*plugin, framed("<Root><Knob0>0.5</Knob0><?x?>a</Root>"));
    pump(100);
    std::printf("instruction inside an element: restored in %.3f s\n", seconds);
    if (seconds >= 1.0)
        return fail("the instruction inside an element took 1 s or more");
    return knobsHold(*plugin, [](int i) { return i == 0 ? 0.5f : knobValue(i); }) ||
           fail("the instruction's chunk was not read as XML");
}

// "High Boost", the knob host changes go to; null for a plug-in without the knobs.
juce::AudioProcessorParameter* highBoost(juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    return parameters.size() < 9 ? nullptr : parameters[3];
}

// A knob position on a 0.01 grid at least 0.1 away from the current one, so the host sees a
// change to pass on and every value is told apart in the unit's capture.
float valueAwayFrom(float current, juce::Random& random)
{
    for (;;)
    {
        const float value = static_cast<float>(10 + random.nextInt(81)) / 100.0f;
        if (std::abs(value - current) >= 0.1f)
            return value;
    }
}

// Moves a knob as the host, printing "SET <Unix time, s> <value>" just before.
void setKnob(juce::AudioProcessorParameter& knob, juce::Random& random)
{
    const float value = valueAwayFrom(knob.getValue(), random);
    printLine("SET %.6f %.2f", unixSeconds(), static_cast<double>(value));
    knob.setValueNotifyingHost(value);
}

// Lets one instance find its unit for a while, then changes "High Boost" `changes` times, the
// starts gapMs plus up to jitterMs apart, so a test can look for the requests in the unit's capture:
//   automate [settle ms] [changes] [gap ms] [jitter ms]
bool checkAutomate(Host& host, const juce::StringArray& args)
{
    const int settleMs = intArgument(args, 0, 8000);
    const int changes = intArgument(args, 1, 1);
    const int gapMs = intArgument(args, 2, 1000);
    const int jitterMs = intArgument(args, 3, 0);
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(settleMs);
    auto* knob = highBoost(*plugin);
    if (knob == nullptr)
        return fail("no knob parameters");
    juce::Random random(7);
    auto next = Clock::now();
    for (int i = 0; i < changes; ++i)
    {
        pumpUntil(next);
        setKnob(*knob, random);
        next += std::chrono::milliseconds(gapMs + random.nextInt(jitterMs + 1));
    }
    pump(1000);
    return true;
}

// Several instances in one host process, created a moment apart, left to share the units;
// "multi 1 3600" runs one instance for an hour, to try the plug-in against a simulated unit.
bool checkMulti(Host& host, const juce::StringArray& args)
{
    const int count = args.isEmpty() ? 2 : args[0].getIntValue();
    const int seconds = args.size() < 2 ? 25 : args[1].getIntValue();
    std::vector<Instance> instances;
    if (!createInstances(host, count, 300, instances))
        return false;
    pump(seconds * 1000);
    instances.clear();
    pump(100);
    return true;
}

// Creates and destroys one instance count times, each held holdMs, and prints
// "LIFE <n> <Unix time created> <create s> <destroy s>"; n 0 is the first instance in the process.
bool checkLifecycle(Host& host, const juce::StringArray& args)
{
    const int count = intArgument(args, 0, 11);
    const int holdMs = intArgument(args, 1, 1000);
    printLine("LOAD %.6f", host.loadSeconds);
    for (int i = 0; i < count; ++i)
    {
        auto start = Clock::now();
        auto plugin = host.create();
        const double created = secondsSince(start);
        const double createdAt = unixSeconds();
        if (plugin == nullptr)
            return fail("instance " + juce::String(i));
        pump(holdMs);
        start = Clock::now();
        plugin.reset();
        printLine("LIFE %d %.6f %.6f %.6f", i, createdAt, created, secondsSince(start));
        pump(50);
    }
    return true;
}

// Threads of this process now, from /proc/self/task; -1 where there is no such folder.
int threadCount()
{
    const juce::File tasks("/proc/self/task");
    return tasks.isDirectory() ? tasks.getNumberOfChildFiles(juce::File::findDirectories) : -1;
}

// rounds times: a fresh plug-in module load, two instances that run for holdMs, then all of it
// released. After each round the process must be back to its thread count after the first:
// no worker of the plug-in may outlive its instances, since the host may unload the binary.
bool checkReload(Host&, const juce::StringArray& args)
{
    const int rounds = intArgument(args, 0, 10);
    const int holdMs = intArgument(args, 1, 300);
    int baseline = -1;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = Clock::now();
        {
            Host fresh;
            if (!fresh.load(juce::File(args[2])))
                return fail("no plug-in found in round " + juce::String(round));
            std::vector<Instance> instances;
            if (!createInstances(fresh, 2, holdMs, instances))
                return false;
            const auto destroyStart = Clock::now();
            instances.clear();
            if (secondsSince(destroyStart) > 1.0)
                return fail("destroying took " + juce::String(secondsSince(destroyStart)) + " s");
        }
        pump(100);
        const int threads = threadCount();
        printLine("RELOAD %d %.3f %d", round, secondsSince(start), threads);
        if (baseline < 0)
            baseline = threads;
        else if (threads > baseline)
            return fail("threads left running: " + juce::String(threads) + " after round " +
                        juce::String(round) + ", " + juce::String(baseline) + " after the first");
    }
    return true;
}

// A field of /proc/self/status, such as "VmRSS", in kB; -1 where there is none.
long statusKilobytes(const char* key)
{
    for (const auto& line : juce::StringArray::fromLines(juce::File("/proc/self/status").loadFileAsString()))
        if (line.upToFirstOccurrenceOf(":", false, false) == key)
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return -1;
}

// User plus system CPU time of this process from /proc/self/stat; negative where there is none.
double cpuSeconds()
{
#if JUCE_LINUX
    const auto stat = juce::File("/proc/self/stat").loadFileAsString();
    // Fields after the command name, which may hold blanks: state is the first, utime the 12th.
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
    if (fields.size() < 13)
        return -1.0;
    return static_cast<double>(fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
#else
    return -1.0;
#endif
}

// count instances left alone for settleMs, then this process's CPU use over measureMs as a
// percentage of one core and its resident memory: "IDLE <count> <CPU %> <VmRSS kB>".
bool checkIdle(Host& host, const juce::StringArray& args)
{
    const int count = intArgument(args, 0, 1);
    const int settleMs = intArgument(args, 1, 8000);
    const int measureMs = intArgument(args, 2, 10000);
    printLine("RSS_BEFORE %ld", statusKilobytes("VmRSS"));
    std::vector<Instance> instances;
    if (!createInstances(host, count, 300, instances))
        return false;
    pump(settleMs);
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    pump(measureMs);
    const double cpuEnd = cpuSeconds();
    if (cpuStart < 0.0 || cpuEnd < 0.0)
        return fail("no /proc/self/stat");
    printLine("IDLE %d %.2f %ld", count, 100.0 * (cpuEnd - cpuStart) / secondsSince(start),
              statusKilobytes("VmRSS"));
    instances.clear();
    pump(100);
    return true;
}

// Longest gap between the callbacks of a 1 ms timer: how long the message thread was kept from its queue.
class GapTimer final : private juce::Timer
{
public:
    GapTimer() { startTimer(1); }

    ~GapTimer() override { stopTimer(); }

    // The longest gap since the last call in ms and the Unix time it ended; starts a new window.
    std::pair<double, double> take() { return std::exchange(longest, {0.0, unixSeconds()}); }

private:
    void timerCallback() override
    {
        const auto now = Clock::now();
        const double gapMs = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        if (gapMs > longest.first)
            longest = {gapMs, unixSeconds()};
    }

    Clock::time_point last = Clock::now();
    std::pair<double, double> longest{0.0, unixSeconds()};
};

// One instance runs for runMs after settleMs while a driver moves the unit through its faults; the
// host moves "High Boost" every 200 ms meanwhile (when there is one) and prints the longest
// message-thread gap of every windowMs as "GAP <Unix time it ended> <ms>", after "READY <Unix time>".
// Then the instance is destroyed: "DESTROY <Unix time> <s>" and the gap that contains it.
bool checkStall(Host& host, const juce::StringArray& args)
{
    const int settleMs = intArgument(args, 0, 8000);
    const int runMs = intArgument(args, 1, 20000);
    const auto window = std::chrono::milliseconds(intArgument(args, 2, 100));
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(settleMs);
    GapTimer gaps;
    pump(100);
    gaps.take();
    printLine("READY %.6f", unixSeconds());
    auto* knob = highBoost(*plugin);
    juce::Random random(11);
    const auto printGap = [&gaps]
    {
        const auto [gapMs, endedAt] = gaps.take();
        printLine("GAP %.6f %.3f", endedAt, gapMs);
    };
    const auto end = Clock::now() + std::chrono::milliseconds(runMs);
    auto nextSet = Clock::now();
    auto nextReport = Clock::now() + window;
    while (Clock::now() < end)
    {
        pumpUntil(std::min(nextSet, nextReport));
        if (Clock::now() >= nextSet)
        {
            if (knob != nullptr)
                knob->setValueNotifyingHost(valueAwayFrom(knob->getValue(), random));
            nextSet += std::chrono::milliseconds(200);
        }
        if (Clock::now() >= nextReport)
        {
            printGap();
            nextReport += window;
        }
    }
    const auto start = Clock::now();
    plugin.reset();
    const double destroyed = secondsSince(start);
    pump(50);
    printGap();
    printLine("DESTROY %.6f %.6f", unixSeconds(), destroyed);
    return true;
}

#if JUCE_LINUX
// What the X server shows where the component is: the host cannot look inside a plug-in's editor,
// which draws into an X11 window of its own. Invalid where the component is not wholly on screen.
juce::Image onScreen(const juce::Component& component)
{
    const auto bounds = component.getScreenBounds();
    ScreenArea area;
    if (!GrabScreenArea(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), area))
        return {};
    juce::Image picture(juce::Image::RGB, area.width, area.height, false);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.setPixelColour(
                x, y, juce::Colour(area.rgb[static_cast<size_t>(y * area.width + x)]).withAlpha(1.0f));
    return picture;
}

// Luminance (0-1) of an area of a picture: its mean, its brightest and its darkest pixel.
struct Luminance
{
    double mean = 0.0, brightest = 0.0, darkest = 1.0;
};

Luminance luminanceOf(const juce::Image& picture, juce::Rectangle<int> area)
{
    Luminance result;
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const double value = picture.getPixelAt(x, y).getPerceivedBrightness();
            sum += value;
            result.brightest = std::max(result.brightest, value);
            result.darkest = std::min(result.darkest, value);
        }
    result.mean = sum / std::max(1, area.getWidth() * area.getHeight());
    return result;
}

// How light the editor's picture is overall, where the product's name is printed and where the
// no-unit page has its address fields.
struct Look
{
    double mean = 0.0;
    double nameBrightest = 0.0;
    double fieldsDarkest = 0.0;

    explicit Look(const juce::Image& picture)
    {
        const auto whole = picture.getBounds();
        mean = luminanceOf(picture, whole).mean;
        nameBrightest =
            luminanceOf(picture, whole.getProportion(juce::Rectangle<float>(0.84f, 0.18f, 0.13f, 0.2f)))
                .brightest;
        fieldsDarkest =
            luminanceOf(picture, whole.getProportion(juce::Rectangle<float>(0.3f, 0.8f, 0.45f, 0.17f)))
                .darkest;
    }

    juce::String figures() const
    {
        return juce::String::formatted(
            "mean luminance %.2f, brightest of the name %.2f, darkest of the fields %.2f", mean,
            nameBrightest, fieldsDarkest);
    }

    // Why this is not the no-unit page, empty when it is. That page is white, with the address
    // fields and their "OK" in its lower part, where the connecting and loading pages show nothing.
    juce::String notTheNoUnitPage() const
    {
        if (mean < 0.6)
            return "not mostly light, " + figures();
        if (fieldsDarkest > 0.5)
            return "no address fields, " + figures();
        return {};
    }

    // Why this is not the unit's front panel, empty when it is. The panel is dark brushed metal with
    // the name printed light at its top right; the loading, connecting and no-unit pages are mostly
    // white, and a window that was never drawn stays black.
    juce::String notTheFrontPanel() const
    {
        if (mean > 0.35)
            return "mostly light, " + figures();
        if (mean < 0.05)
            return "black, " + figures();
        if (nameBrightest < 0.7)
            return "no light print where the name is, " + figures();
        return {};
    }
};

bool writePng(const juce::Image& picture, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(picture, out);
}

// The picture of a page for review: the given file when the page showed, else the same name with
// "-failed" added. Only this run's picture stays.
class PagePicture
{
public:
    explicit PagePicture(const juce::File& file)
        : shown(file), failed(file.getSiblingFile(file.getFileNameWithoutExtension() + "-failed.png"))
    {
        shown.deleteFile();
        failed.deleteFile();
    }

    bool write(const juce::Image& picture, bool pageShowed) const
    {
        const auto& file = pageShowed ? shown : failed;
        return (picture.isValid() && writePng(picture, file)) ||
               fail("could not write " + file.getFullPathName());
    }

private:
    juce::File shown, failed;
};

// Looks at the editor on the screen until judge finds nothing against the page or the time is up;
// returns the last verdict (empty: the page shows) and leaves the last look in picture.
juce::String watchScreen(const juce::Component& editor, juce::String (Look::*judge)() const,
                         Clock::time_point until, juce::Image& picture)
{
    juce::String verdict;
    do
    {
        pump(100);
        picture = onScreen(editor);
        verdict = picture.isValid() ? (Look(picture).*judge)() : "the editor is not wholly on the screen";
    } while (verdict.isNotEmpty() && Clock::now() < until);
    return verdict;
}

// After the front panel the driver stops the unit: the no-unit page must show within lostMs.
// Prints "NOUNIT <Unix time> <figures>".
bool checkLostUnit(const juce::Component& editor, const PagePicture& page, int lostMs)
{
    juce::Image picture;
    const auto verdict = watchScreen(editor, &Look::notTheNoUnitPage,
                                     Clock::now() + std::chrono::milliseconds(lostMs), picture);
    if (verdict.isEmpty())
        printLine("NOUNIT %.6f %s", unixSeconds(), Look(picture).figures().toRawUTF8());
    const bool written = page.write(picture, verdict.isEmpty());
    if (verdict.isNotEmpty())
        return fail("no no-unit page within " + juce::String(lostMs) + " ms: " + verdict);
    return written;
}

// One instance talks to its unit for settleMs, then its editor opens in a top-level window, as a
// host shows it, and must show the front panel within timeoutMs (judged from the screen). The
// picture goes to the given PNG file ("-failed" added when the panel did not show). With a second
// PNG file, the host then waits up to lostMs for the no-unit page (the driver stops the unit once
// it reads "MAIN"). Then the editor closes and the instance goes, each within closeMs. Prints
// "OPEN <Unix time>", "MAIN <s after opening> <figures>", "NOUNIT ..." and "CLOSE <s> DESTROY <s>".
//   editor <PNG file> [settle ms] [timeout ms] [close ms] [no-unit PNG file] [lost ms]
bool checkEditor(Host& host, const juce::StringArray& args)
{
    if (args.isEmpty())
        return fail("no file for the picture");
    const PagePicture mainPage{juce::File(args[0])};
    const int settleMs = intArgument(args, 1, 3000);
    const int timeoutMs = intArgument(args, 2, 20000);
    const double closeSeconds = intArgument(args, 3, 1000) / 1000.0;
    const auto noUnitPage = args.size() > 4 ? std::make_unique<PagePicture>(juce::File(args[4])) : nullptr;
    const int lostMs = intArgument(args, 5, 10000);
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(settleMs);
    printLine("OPEN %.6f", unixSeconds());
    const auto opened = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail("no editor");
    auto window = std::make_unique<juce::DocumentWindow>("Vellacor", juce::Colours::black, 0);
    window->setUsingNativeTitleBar(true);
    window->setContentNonOwned(editor.get(), true);
    window->setTopLeftPosition(20, 20);
    window->setVisible(true);

    juce::Image picture;
    const auto verdict =
        watchScreen(*editor, &Look::notTheFrontPanel, opened + std::chrono::milliseconds(timeoutMs), picture);
    if (verdict.isEmpty())
        printLine("MAIN %.3f %s", secondsSince(opened), Look(picture).figures().toRawUTF8());
    bool passed = mainPage.write(picture, verdict.isEmpty());
    if (verdict.isNotEmpty())
        passed = fail("no front panel within " + juce::String(timeoutMs) + " ms: " + verdict);
    else if (noUnitPage != nullptr)
        passed = checkLostUnit(*editor, *noUnitPage, lostMs) && passed;

    auto start = Clock::now();
    window->clearContentComponent();
    editor.reset();
    const double closed = secondsSince(start);
    window.reset();
    start = Clock::now();
    plugin.reset();
    const double destroyed = secondsSince(start);
    printLine("CLOSE %.3f DESTROY %.3f", closed, destroyed);
    return passed &&
           ((closed < closeSeconds && destroyed < closeSeconds) ||
            fail(juce::String::formatted("closing or destroying took %.1f s or more", closeSeconds)));
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::printf(
            "usage: VellacorTestHost <plugin> <info|bitexact|instances [N] [ms]|state|"
            "automate [ms] [N] [gap ms] [jitter ms]|multi [N] [s]|lifecycle [N] [hold ms]|"
            "idle [N] [settle ms] [ms]|stall [settle ms] [ms] [window ms]|reload <N> <hold ms> <plugin>|"
            "editor <PNG file> [settle ms] [timeout ms] [close ms] [no-unit PNG file] [lost "
            "ms]|outsidestate>\n");
        return 2;
    }
    std::map<juce::String, std::function<bool(Host&, const juce::StringArray&)>> checks{
        {"info", checkInfo},           {"bitexact", checkBitExact},
        {"instances", checkInstances}, {"state", checkStateRoundTrip},
        {"automate", checkAutomate},   {"multi", checkMulti},
        {"lifecycle", checkLifecycle}, {"idle", checkIdle},
        {"stall", checkStall},         {"reload", checkReload}};
    checks.emplace("outsidestate", checkOutsideState);
#if JUCE_LINUX
    checks.emplace("editor", checkEditor);
#endif
    const auto check = checks.find(argv[2]);
    if (check == checks.end())
        return 2;

    Host host;
    if (!host.load(juce::File(juce::String::fromUTF8(argv[1]))))
    {
        std::printf("FAIL: no plug-in found in %s\n", argv[1]);
        return 1;
    }
    juce::StringArray args;
    for (int i = 3; i < argc; ++i)
        args.add(argv[i]);
    const bool passed = check->second(host, args);
    pump(50);
    std::printf("%s\n", passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}
