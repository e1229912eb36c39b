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
        const auto start = std::chrono::steady_clock::now();
        plugin.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, seconds);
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

// The plug-in's chunk written out by hand: magic, length, one line of XML, a zero byte.
juce::MemoryBlock exampleChunk()
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Root>";
    for (int i = 0; i < 9; ++i)
        xml << "<Knob" << i << ">" << knobTexts[i] << "</Knob" << i << ">";
    xml << "<Deactivate>1</Deactivate><Hz60>1</Hz60><Hz120>0</Hz120><EqComp>1</EqComp><Bypass>1</Bypass></"
           "Root>";
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()));
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The nine knob parameters; the wrapper's own "Bypass" follows them.
bool knobsAreRestored(juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    bool ok = parameters.size() >= 9;
    for (int i = 0; ok && i < 9; ++i)
    {
        const float value = parameters[i]->getValue();
        std::printf("  %d: %.3f (expected %.3f)\n", i, value, knobValue(i));
        ok = std::abs(value - knobValue(i)) < 0.001f;
    }
    return ok;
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

// Lets one instance find its unit for a while, then changes "High Boost" and prints the moment
// (milliseconds since the epoch) so a test can look for the request in the unit's capture.
bool checkAutomate(Host& host, const juce::StringArray& args)
{
    const int settleMs = args.isEmpty() ? 8000 : args[0].getIntValue();
    auto plugin = host.create();
    if (plugin == nullptr)
        return fail("no instance");
    pump(settleMs);
    const auto& parameters = plugin->getParameters();
    if (parameters.size() < 9)
        return fail("no knob parameters");
    // Well away from where the unit put the knob, or the host would see no change to pass on.
    const float target = parameters[3]->getValue() < 0.5f ? 0.9f : 0.1f;
    std::printf("SET %lld\n", static_cast<long long>(juce::Time::currentTimeMillis()));
    std::fflush(stdout);
    parameters[3]->setValueNotifyingHost(target);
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

} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
    {
        std::printf("usage: VellacorTestHost <plugin> <info|bitexact|instances [N] [ms]|state|automate [ms]|multi [N] [s]>\n");
        return 2;
    }
    const std::map<juce::String, std::function<bool(Host&, const juce::StringArray&)>> checks{
        {"info", checkInfo},   {"bitexact", checkBitExact}, {"instances", checkInstances},
        {"state", checkStateRoundTrip}, {"automate", checkAutomate}, {"multi", checkMulti}};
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
