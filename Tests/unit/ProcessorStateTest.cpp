/*
 * Checks what a host gets from the processor: parameter names, values and texts, the saved state
 * chunk, and the effect of restoring sound and damaged chunks. Tests build chunks with rootWith
 * and chunkOf, pass them in through restore, and compare the knobs, the switches with their
 * changed flags, the deactivate flag and IsStateArrived. Knob values live in two places: behind
 * GetKnobValue, and in GlobalData slots that setParameter fills, with a changed flag beside each.
 * A value set by setParameter is not yet in the knob when the call returns. The last test shares
 * one processor between four host threads and the test thread, which calls timerCallback itself.
 */
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ProcessorTestSupport.h"

namespace juce
{
// Runs one pending message; the unit tests have no message loop of their own.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The JUCE set-up is built before each test body and torn down after it, so processors that are
// local to a body are gone before JUCE shuts down.
class ProcessorStateTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// The framing written by hand, independent of the framework's writer.
std::string chunkOf(const std::string& xml)
{
    // The length counts the XML alone, without the eight bytes before it or the zero behind it. It
    // goes out lowest byte first: 307 is 0x133 and becomes 33 01 00 00.
    const auto length = static_cast<std::uint32_t>(xml.size());
    std::string chunk = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        chunk += static_cast<char>((length >> shift) & 0xff);
    // The closing zero is one more byte, so chunkOf("Root") is 4 + 4 + 4 + 1 = 13 bytes long and
    // stores a length of 4.
    return chunk + xml + '\0';
}

// A "Root" with one child per given knob text (nullptr leaves the knob out) and the extra children.
std::string rootWith(const std::array<const char*, knobCount>& knobTexts, const std::string& extra = {})
{
    std::string xml = "<Root>";
    // An empty text still writes its element, such as <Knob4></Knob4>. Texts go in without
    // escaping, so a caller can pass bytes that are not valid XML or UTF-8.
    for (int i = 0; i < knobCount; ++i)
        if (const char* text = knobTexts[static_cast<size_t>(i)])
            xml += "<Knob" + std::to_string(i) + ">" + text + "</Knob" + std::to_string(i) + ">";
    return xml + extra + "</Root>";
}

// The size travels beside the pointer because chunks contain zero bytes, in the length as well as
// at the end.
void restore(OndravexProcessor& processor, const std::string& chunk)
{
    processor.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
}

constexpr std::array<const char*, knobCount> halves{"0.5", "0.5", "0.5", "0.5", "0.5",
                                                    "0.5", "0.5", "0.5", "0.5"};

// Stores just the pointer, so text must stay alive until rootWith has copied it. halvesWith(2,
// "13") gives "13" for knob 2 and "0.5" for the other eight.
std::array<const char*, knobCount> halvesWith(int knob, const char* text)
{
    auto texts = halves;
    texts[static_cast<size_t>(knob)] = text;
    return texts;
}
} // namespace

// The parameter calls that take an index are deprecated in juce::AudioProcessor. The two tests up
// to the matching end macro use them and would otherwise warn at each call.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

TEST_F(ProcessorStateTest, ParametersAreTheNineKnobsWithTheirNamesAndValueTexts)
{
    OndravexProcessor processor;
    EXPECT_EQ(processor.getNumParameters(), 9);
    const char* names[] = {"LowBoost",   "Low Freq", "High Freq", "High Boost", "Output",
                           "Threshhold", "Attack",   "Release",   "Ratio"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(processor.getParameterName(i), names[i]);
    // One below the range 0 to 8, one past it and further out: the name is empty.
    for (int index : {-1, 9, 13, 14})
        EXPECT_EQ(processor.getParameterName(index), "") << index;

    // The texts expected below are the short forms: 1.0 reads as "1" and 0.37 as "0.37", without
    // padding zeros or rounding digits.
    setKnobs(processor, {0.0f, 0.5f, 0.37f, 1.0f, 0.25f, 0.1f, 0.99f, 0.01f, 0.75f});
    EXPECT_EQ(processor.getParameterText(3), "1");
    EXPECT_EQ(processor.getParameterText(2), "0.37");
    EXPECT_FLOAT_EQ(processor.getParameter(2), 0.37f);
    for (int index : {-1, 9, 12})
    {
        EXPECT_EQ(processor.getParameterText(index), "") << index;
        EXPECT_EQ(processor.getParameter(index), 0.0f) << index;
    }
}

// Each row takes a new processor, fills the slots with 0.25, makes one setParameter call and then
// looks at the whole range of slots. A write to the wrong slot therefore shows up as well as a
// missing one.
TEST_F(ProcessorStateTest, SetParameterStoresTheHostValueForTheKnobToFollow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Value
    {
        ignored,
        stored
    };
    struct Case
    {
        int index;
        float value;
        Value outcome;
    };
    // Index 19 is stored, while 20 and -1 are ignored. NaN is ignored at 8 as well as at 4. A
    // negative value is ignored at 0 and 7 but stored at 8 and 9, so the lower limit does not hold
    // for the whole range.
    const Case cases[] = {{0, 0.5f, Value::stored},   {3, 1.0f, Value::stored},   {4, 0.0f, Value::stored},
                          {0, -0.1f, Value::ignored}, {7, -0.1f, Value::ignored}, {8, -0.2f, Value::stored},
                          {9, -0.3f, Value::stored},  {4, nan, Value::ignored},   {8, nan, Value::ignored},
                          {19, 0.4f, Value::stored},  {20, 0.5f, Value::ignored}, {-1, 0.5f, Value::ignored}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("index " + std::to_string(c.index) + " value " + std::to_string(c.value));
        OndravexProcessor processor;
        auto& data = *processor.GetGlobalData();
        // No row uses 0.25, so an untouched slot cannot be mistaken for a stored value.
        for (auto& value : data.knobValues)
            value = 0.25f;
        processor.setParameter(c.index, c.value);
        for (int i = 0; i < GlobalData::valueSlots; ++i)
        {
            // At most one slot may differ. For the row {3, 1.0, stored}, slot 3 holds 1.0 with its
            // flag up, and the others keep 0.25 with their flags down.
            const bool here = c.outcome == Value::stored && i == c.index;
            EXPECT_EQ(data.knobChanged[static_cast<size_t>(i)], here) << "slot " << i;
            EXPECT_EQ(data.knobValues[static_cast<size_t>(i)], here ? c.value : 0.25f) << "slot " << i;
        }
        // KnobValues{} is nine zeros, which is what the knobs of a new processor read.
        EXPECT_EQ(knobsOf(processor), KnobValues{}) << "the knob follows later, not here";
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

TEST_F(ProcessorStateTest, StateChunkHoldsTheValuesAsOneLineOfFramedXml)
{
    OndravexProcessor processor;
    setKnobs(processor, {0.0f, 0.5f, 0.37f, 1.0f, 0.25f, 0.1f, 0.99f, 0.01f, 0.75f});
    // Hz60 and EqComp are on, Hz120 and Bypass off; the XML below shows them as 1, 0, 1, 0.
    setSwitches(processor, "1010");
    setDeactivated(processor, true);

    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);

    // The order is part of the comparison: knobs, Deactivate, then the four switches. One blank
    // follows the XML declaration and there is no line break.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Root><Knob0>0</Knob0><Knob1>0.5</Knob1>"
        "<Knob2>0.37</Knob2><Knob3>1</Knob3><Knob4>0.25</Knob4><Knob5>0.1</Knob5>"
        "<Knob6>0.99</Knob6><Knob7>0.01</Knob7><Knob8>0.75</Knob8><Deactivate>1</Deactivate>"
        "<Hz60>1</Hz60><Hz120>0</Hz120><EqComp>1</EqComp><Bypass>0</Bypass></Root>";
    // The XML has 307 bytes, 0x133, hence 33 01 00 00. The count of 8 keeps the two zero bytes, at
    // which a string built from the bare literal would stop. If the text above changes in length,
    // these bytes change too.
    const std::string expected = std::string("VC2!\x33\x01\x00\x00", 8) + xml + std::string(1, '\0');
    EXPECT_EQ(std::string(static_cast<const char*>(chunk.getData()), chunk.getSize()), expected);
}

// Runs each row on a new processor with the knobs at 0.2, the switches at "1111" and the changed
// flags down, then compares what the restore left behind. With most chunks using 0.5, a knob still
// at 0.2 was kept and one at 0.5 was written.
TEST_F(ProcessorStateTest, RestoreOutcomes)
{
    enum ZeroRule
    {
        zeroRuleOn,
        zeroRuleOff
    };
    enum Activity
    {
        active,
        deactivated
    };
    enum Push
    {
        pushed,   // the restored state goes to the unit
        notPushed // it stays in the plug-in
    };
    struct Case
    {
        const char* name;
        std::string chunk;
        ZeroRule zeroRule;
        Activity activityBefore;
        KnobValues knobsAfter;
        std::string switchesAfter; // Hz60 Hz120 EqComp Bypass; every case starts at "1111"
        // A flag means that the restore wrote the switch, even with the value it already had: a 1
        // restored over a 1 raises it.
        std::string changedAfter;  // their changed flags
        Activity activityAfter;
        Push push;
    };
    const KnobValues before{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    const KnobValues halfway{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const auto halfwayWith = [&halfway](int knob, float value)
    {
        auto values = halfway;
        values[static_cast<size_t>(knob)] = value;
        return values;
    };
    // Five against six zeros is the boundary of the zero preset rule. With the rule on, six zero
    // knobs make the restore drop the whole state, switches included, and nothing is pushed. Five
    // zeros, or six with the rule off, are applied and pushed.
    const std::array<const char*, knobCount> sixZeros{"0", "0", "0", "0", "0", "0", "0.5", "0.5", "0.5"};
    const std::array<const char*, knobCount> fiveZeros{"0", "0", "0", "0", "0", "0.5", "0.5", "0.5", "0.5"};
    const KnobValues sixZeroValues{0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f};
    const KnobValues fiveZeroValues{0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f};
    const std::string switchesOff = "<Hz60>0</Hz60><Hz120>0</Hz120><EqComp>0</EqComp><Bypass>0</Bypass>";
    std::string badMagic = chunkOf(rootWith(halves));
    badMagic[0] = 'W';
    // Bytes 4 to 7 hold the length. Zeroing them leaves the XML in place but declares it empty.
    std::string noLength = chunkOf(rootWith(halves));
    noLength.replace(4, 4, std::string(4, '\0'));
    // Knob0 follows 20000 unrelated siblings and must still be found. It is the only knob in the
    // chunk, so the other eight keep 0.2, as firstHalfway expects.
    std::string manyChildren = "<Root>";
    for (int i = 0; i < 20000; ++i)
        manyChildren += "<a/>";
    manyChildren += "<Knob0>0.5</Knob0></Root>";
    const KnobValues firstHalfway{0.5f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};

    // Knob values are clamped to 0 and 1, but the text decides about the push: 12 becomes 1 and is
    // pushed, 13 becomes 1 and is not, -0.5 becomes 0 and is not. An empty, wordlike or
    // overflowing text keeps 0.2 and prevents the push. An unreadable chunk changes nothing and
    // still counts as pushed. In the row with odd switch texts, "2" and "on" clear Hz60 and
    // Bypass, the empty Hz120 keeps its 1 without a flag and EqComp is written, giving "0110" with
    // flags "1011".
    std::vector<Case> cases = {
        {"every value",
         chunkOf(rootWith({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"},
                          "<Deactivate>1</Deactivate><Hz60>1</Hz60><Hz120>0</Hz120>"
                          "<EqComp>1</EqComp><Bypass>0</Bypass>")),
         zeroRuleOn,
         active,
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
         "1010",
         "1111",
         deactivated,
         pushed},
        {"six zero knobs with the zero preset rule", chunkOf(rootWith(sixZeros, switchesOff)), zeroRuleOn,
         active, before, "1111", "0000", active, notPushed},
        {"five zero knobs", chunkOf(rootWith(fiveZeros, switchesOff)), zeroRuleOn, active, fiveZeroValues,
         "0000", "1111", active, pushed},
        {"six zero knobs without the rule", chunkOf(rootWith(sixZeros, switchesOff)), zeroRuleOff, active,
         sixZeroValues, "0000", "1111", active, pushed},
        {"13 is applied as 1 but not pushed", chunkOf(rootWith(halvesWith(2, "13"))), zeroRuleOn, active,
         halfwayWith(2, 1.0f), "1111", "0000", active, notPushed},
        {"12 is sound", chunkOf(rootWith(halvesWith(2, "12"))), zeroRuleOn, active, halfwayWith(2, 1.0f),
         "1111", "0000", active, pushed},
        {"negative is applied as 0 but not pushed", chunkOf(rootWith(halvesWith(8, "-0.5"))), zeroRuleOn,
         active, halfwayWith(8, 0.0f), "1111", "0000", active, notPushed},
        {"nan gives 0 and no error", chunkOf(rootWith(halvesWith(3, "nan"))), zeroRuleOn, active,
         halfwayWith(3, 0.0f), "1111", "0000", active, pushed},
        {"an empty knob keeps its value", chunkOf(rootWith(halvesWith(4, ""))), zeroRuleOn, active,
         halfwayWith(4, 0.2f), "1111", "0000", active, notPushed},
        {"a knob text without a number is skipped", chunkOf(rootWith(halvesWith(5, "abc"))), zeroRuleOn,
         active, halfwayWith(5, 0.2f), "1111", "0000", active, notPushed},
        {"a number out of the float range is skipped", chunkOf(rootWith(halvesWith(5, "1e99"))), zeroRuleOn,
         active, halfwayWith(5, 0.2f), "1111", "0000", active, notPushed},
        {"read like strtof", chunkOf(rootWith(halvesWith(6, " +0.25xyz"))), zeroRuleOn, active,
         halfwayWith(6, 0.25f), "1111", "0000", active, pushed},
        {"Knob9 and unknown children are ignored",
         chunkOf(rootWith(halves, "<Knob9>0.7</Knob9><AutoGain>1</AutoGain>")), zeroRuleOn, active, halfway,
         "1111", "0000", active, pushed},
        {"bytes after the chunk", chunkOf(rootWith(halves)) + "JUCEPrivateData", zeroRuleOn, active, halfway,
         "1111", "0000", active, pushed},
        {"a bad magic", badMagic, zeroRuleOn, active, before, "1111", "0000", active, pushed},
        {"no length", noLength, zeroRuleOn, active, before, "1111", "0000", active, pushed},
        {"not XML", chunkOf("Root"), zeroRuleOn, active, before, "1111", "0000", active, pushed},
        {"Deactivate 0 leaves the plug-in deactivated",
         chunkOf(rootWith(halves, "<Deactivate>0</Deactivate>")), zeroRuleOn, deactivated, halfway, "1111",
         "0000", deactivated, pushed},
        {"switch texts other than 1 clear, empty ones change nothing",
         chunkOf(rootWith(halves, "<Hz60>2</Hz60><Hz120></Hz120><EqComp>1</EqComp><Bypass>on</Bypass>")),
         zeroRuleOn, active, halfway, "0110", "1011", active, pushed},
        {"an instruction inside an element is well-formed XML",
         chunkOf("<Root><Knob0>0.5</Knob0><?x?>a</Root>"), zeroRuleOn, active, firstHalfway, "1111", "0000",
         active, pushed},
        {"a cut character reference", std::string("VC2!\x06\0\0\0<a>&#x", 14), zeroRuleOn, active, before,
         "1111", "0000", active, pushed},
        {"a cut sequence", std::string("VC2!\x04\0\0\0<a>\xC3", 12), zeroRuleOn, active, before, "1111",
         "0000", active, pushed},
        {"an overlong form after <Root>", chunkOf("<Root>\xC0\x80" + std::string(4096, 'A') + "</Root>"),
         zeroRuleOn, active, before, "1111", "0000", active, pushed},
        {"many children of other names", chunkOf(manyChildren), zeroRuleOn, active, firstHalfway, "1111",
         "0000", active, pushed},
    };
    // Invalid UTF-8 anywhere makes the chunk unreadable, even inside a value that would be sound.
    for (const char* invalid : {"\xE0\x80\x80", "\xF0\x80\x80\x80", "\xED\xA0\x80", "\xF0\x9F\x8E"})
    {
        // The leading 0.5 would parse by itself, so knob 1 staying at 0.2 shows that the bad bytes
        // spoil the whole chunk. knobText owns the text while halvesWith passes on a pointer to
        // it.
        const std::string knobText = std::string("0.5") + invalid;
        cases.push_back({"invalid UTF-8 in a knob text", chunkOf(rootWith(halvesWith(1, knobText.c_str()))),
                         zeroRuleOn, active, before, "1111", "0000", active, pushed});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OndravexProcessor processor;
        auto& data = *processor.GetGlobalData();
        data.zeroPreset = c.zeroRule == zeroRuleOn;
        setKnobs(processor, before);
        // This also lowers the changed flags, so the flags compared below come from the restore.
        setSwitches(processor, "1111");
        setDeactivated(processor, c.activityBefore == deactivated);

        restore(processor, c.chunk);

        // The knobs must hold the restored values as soon as the call returns, with no timer tick
        // in between.
        EXPECT_EQ(knobsOf(processor), c.knobsAfter);
        EXPECT_EQ(switchesOf(data), c.switchesAfter);
        EXPECT_EQ(changedSwitchesOf(data), c.changedAfter);
        // A restored 1 sets the flag, but a restored 0 leaves it as it was, so a restore does not
        // reactivate a deactivated plug-in.
        EXPECT_EQ(data.deactivate, c.activityAfter == deactivated);
        EXPECT_EQ(processor.IsStateArrived(), c.push == pushed);
    }
}

// The gestures follow the order of the elements in the chunk, 2, 0, 1, and not the knob numbers.
// The host hears 13 as 1 and -2 as 0, and the empty Knob5 gets no gesture.
TEST_F(ProcessorStateTest, RestoreTellsTheHostEachKnobInAGestureWithTheValueClamped)
{
    OndravexProcessor processor;
    HostLog host;
    processor.addListener(&host);
    restore(processor,
            chunkOf("<Root><Knob2>13</Knob2><Knob0>0.25</Knob0><Knob1>-2</Knob1><Knob5></Knob5></Root>"));
    // host is declared after processor and is destroyed first, so the processor must let go of it
    // here.
    processor.removeListener(&host);

    EXPECT_EQ(host.lines, "begin 2\nvalue 2 1\nend 2\n"
                          "begin 0\nvalue 0 0.25\nend 0\n"
                          "begin 1\nvalue 1 0\nend 1\n");
    // The clamped values also land in the slots that setParameter uses, with their flags raised.
    // The skipped Knob5 leaves its flag down.
    auto& data = *processor.GetGlobalData();
    EXPECT_EQ(data.knobValues[2], 1.0f);
    EXPECT_EQ(data.knobValues[1], 0.0f);
    EXPECT_TRUE(data.knobChanged[0] && data.knobChanged[1] && data.knobChanged[2]);
    EXPECT_FALSE(data.knobChanged[5]);
}

TEST_F(ProcessorStateTest, ASavedStateRestoresIntoAnotherInstance)
{
    juce::MemoryBlock chunk;
    {
        // This scope ends the first processor before the second exists, so the chunk alone carries
        // the state across.
        OndravexProcessor first;
        setKnobs(first, {0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 0.99f});
        setSwitches(first, "0101");
        setDeactivated(first, true);
        first.getStateInformation(chunk);
    }
    OndravexProcessor second;
    second.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_EQ(knobsOf(second), (KnobValues{0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 0.99f}));
    EXPECT_EQ(switchesOf(*second.GetGlobalData()), "0101");
    EXPECT_TRUE(second.GetGlobalData()->deactivate);
    EXPECT_TRUE(second.IsStateArrived());

    // Saving again must give the same bytes, so a value such as 0.11 has to come back from its
    // text without any drift.
    juce::MemoryBlock again;
    second.getStateInformation(again);
    EXPECT_EQ(again, chunk);
}

// One host thread restores the same chunk 200 times and then ends the run through stop, while
// three others read and write parameters and the test thread ticks. Besides getting through
// without a crash or a hang, the test checks values that the three parameter threads do not write.
TEST_F(ProcessorStateTest, HostThreadsRestoreReadAndWriteWhileTheMessageThreadTicks)
{
    OndravexProcessor processor;
    const auto chunk =
        chunkOf(rootWith({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}, "<Hz60>1</Hz60>"));
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    // The restoring thread writes this in its last round and the test reads it after join, so it
    // needs no lock.
    std::string readBack;
    std::vector<std::thread> host;
    // One thread restores and reads the state back; others read and write parameters.
    host.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
        {
            restore(processor, chunk);
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            if (i == 199)
                readBack.assign(static_cast<const char*>(block.getData()), block.getSize());
            ++restores;
        }
        stop = true;
    });
    // t is captured by value because the loop variable changes, and then ends, while the threads
    // are still running.
    for (int t = 0; t < 3; ++t)
        host.emplace_back([&processor, &stop, t] {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
            for (int i = 0; !stop; ++i)
            {
                // The three threads write knobs 8, 7 and 6. Knob0 is left to the restores, so its
                // 0.1 can be checked in readBack.
                processor.setParameter(8 - t, static_cast<float>(i % 10) / 10.0f);
                (void)processor.getParameter(i % 9);
                (void)processor.getParameterText(t);
            }
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        });
    // Ticking is limited to 20 seconds. After that, stop releases the three parameter threads, but
    // the restoring thread still completes its 200 rounds before its join returns.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (!stop && juce::Time::getMillisecondCounter() < deadline)
        processor.timerCallback();
    stop = true;
    for (auto& thread : host)
        thread.join();

    EXPECT_EQ(restores, 200);
    EXPECT_NE(readBack.find("<Knob0>0.1</Knob0>"), std::string::npos) << "a restore is read back at once";
    // The chunk names Hz60 alone, so the other three switches must still be at 0.
    EXPECT_EQ(switchesOf(*processor.GetGlobalData()), "1000");
}
