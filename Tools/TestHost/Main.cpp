// Loads the plug-in through JUCE's hosting classes and runs one scripted check:
//   VellacorTestHost <plugin .vst3 or the .so inside it> <check> [arguments]
// Prints what it saw and exits 0 when the check passed.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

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

    bool load(const juce::File& plugin)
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

bool fail(const juce::String& why)
{
    std::printf("FAIL: %s\n", why.toRawUTF8());
    return false;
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
    const juce::StringArray expected{"LowBoost", "Low Freq", "High Freq", "High Boost", "Output",
                                     "Threshhold", "Attack", "Release", "Ratio"};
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
            if (std::memcmp(buffer.getReadPointer(channel), original.getReadPointer(channel), 256 * sizeof(float)) != 0)
                return fail("block " + juce::String(block) + " channel " + juce::String(channel) + " changed");
        pump(1);
    }
    plugin->releaseResources();
    std::printf("50 blocks bit-exact\n");
    return true;
}

// Creates N instances, lets them run, then destroys them one by one, timing each destructor.
bool checkInstances(Host& host, const juce::StringArray& args)
{
    const int count = args.isEmpty() ? 20 : args[0].getIntValue();
    std::vector<Instance> instances;
    for (int i = 0; i < count; ++i)
    {
        auto plugin = host.create();
        if (plugin == nullptr)
            return fail("instance " + juce::String(i));
        instances.push_back(std::move(plugin));
        pump(20);
    }
    pump(500);
    double slowest = 0.0;
    for (auto& plugin : instances)
    {
        const auto start = std::chrono::steady_clock::now();
        plugin.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        pump(5);
    }
    std::printf("%d instances destroyed, slowest destructor %.3f s\n", count, slowest);
    return slowest < 1.0 || fail("a destructor took 1 s or more");
}

// Sets parameters and switches through the host, saves the state, restores it into a fresh instance.
bool checkStateRoundTrip(Host& host, const juce::StringArray&)
{
    auto first = host.create();
    if (first == nullptr)
        return fail("no instance");
    pump(100);
    const auto& parameters = first->getParameters();
    for (int i = 0; i < 9; ++i)
        parameters[i]->setValueNotifyingHost(0.1f + 0.08f * static_cast<float>(i));
    pump(100);
    juce::MemoryBlock state;
    first->getStateInformation(state);
    std::printf("state: %d bytes\n", static_cast<int>(state.getSize()));
    first.reset();

    auto second = host.create();
    if (second == nullptr)
        return fail("no second instance");
    pump(100);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pump(200);
    bool ok = true;
    const auto& restored = second->getParameters();
    for (int i = 0; i < 9; ++i)
    {
        const float expected = 0.1f + 0.08f * static_cast<float>(i);
        const float value = restored[i]->getValue();
        std::printf("  %d: %.3f (expected %.3f)\n", i, value, expected);
        ok = ok && std::abs(value - expected) < 0.006f;
    }
    juce::MemoryBlock again;
    second->getStateInformation(again);
    ok = ok && again == state;
    return ok || fail("state did not survive the round trip");
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::printf("usage: VellacorTestHost <plugin> <info|bitexact|instances [N]|state> [args]\n");
        return 2;
    }
    const std::map<juce::String, std::function<bool(Host&, const juce::StringArray&)>> checks{
        {"info", checkInfo}, {"bitexact", checkBitExact}, {"instances", checkInstances}, {"state", checkStateRoundTrip}};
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
