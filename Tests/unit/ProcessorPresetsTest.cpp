/*
 * Drives preset saving and loading through the processor: a test puts a request into the shared
 * GlobalData, calls timerCallback by hand, and then reads the file, knobs, switches and flags. No
 * real timer tick is needed, so each step has finished when the call returns. The replace question
 * is swapped for a recorder that keeps the answer callback, which lets a test look at the state
 * while the question is open and then choose the answer.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ProcessorTestSupport.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
class ProcessorPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        // The callback is stored and not called, so the save stays open until the test answers.
        // questionsOver grows with each question, which lets a test count them; pendingAnswer
        // holds just the latest.
        processor.SetReplaceQuestion(
            [this](juce::Component* over, std::function<void(int)> answered)
            {
                questionsOver.push_back(over);
                pendingAnswer = std::move(answered);
            });
    }

    // Setting the path only leaves the request; the tick carries it out or asks the question.
    void save(const fs::path& path)
    {
        data.SetPresetSavePath(juce::String(path.string()));
        processor.timerCallback();
    }

    void load(const fs::path& path)
    {
        data.RequestPresetLoad(path.string());
        processor.timerCallback();
    }

    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Declared first so that JUCE's message system exists before the processor is built and until
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    OndravexProcessor processor;
    // Bound once at construction, so it has to follow processor in the declarations.
    GlobalData& data = *processor.GetGlobalData();
    const fs::path folder = testHome() / "Presets";
    std::vector<juce::Component*> questionsOver;
    std::function<void(int)> pendingAnswer;
};

} // namespace

TEST_F(ProcessorPresetsTest, ANewPresetIsWrittenAtOnceWithoutDeactivate)
{
    setKnobs(processor, exampleKnobs);
    setSwitches(processor, "1010");
    // The file must still equal examplePreset byte for byte, which shows that this state does not
    // get into it.
    setDeactivated(processor, true);

    save(folder / "new.fxb");

    EXPECT_EQ(fileBytes(folder / "new.fxb"), examplePreset);
    EXPECT_TRUE(questionsOver.empty());
    EXPECT_TRUE(data.presetSaved);
}

TEST_F(ProcessorPresetsTest, AnExistingPresetIsReplacedOnlyWhenTheAnswerIsOk)
{
    enum class File
    {
        kept,
        replaced
    };
    struct Case
    {
        int answer;
        File file;
    };
    // Only 1 replaces the file; 2 and 0 both keep it.
    const Case cases[] = {{1, File::replaced}, {2, File::kept}, {0, File::kept}};
    setKnobs(processor, exampleKnobs);
    setSwitches(processor, "1010");
    for (const auto& [answer, file] : cases)
    {
        SCOPED_TRACE("answer " + std::to_string(answer));
        // Written again in each round, because the round answered with 1 leaves the new preset
        // there.
        write(folder / "old.fxb", "old");
        questionsOver.clear();
        data.presetSaved = false;

        save(folder / "old.fxb");
        ASSERT_EQ(questionsOver.size(), 1u);
        EXPECT_EQ(questionsOver[0], nullptr) << "no editor is open";
        EXPECT_FALSE(data.presetSaved) << "the tick does not wait for the answer";
        // Another tick while the question is open must not write the file.
        processor.timerCallback();
        EXPECT_EQ(fileBytes(folder / "old.fxb"), "old");

        pendingAnswer(answer);
        // The flag is set after a refusal too: it reports that the save is over, not that a file
        // was written.
        EXPECT_TRUE(data.presetSaved);
        EXPECT_EQ(fileBytes(folder / "old.fxb"), file == File::replaced ? examplePreset : "old");
    }
}

TEST_F(ProcessorPresetsTest, ASaveThatCannotWriteStillReportsTheSave)
{
    // A folder where the file should go, a relative path and an empty path. None of them raises
    // the question, and the folder survives.
    for (const auto& path : {folder / "a folder", fs::path("relative.fxb"), fs::path()})
    {
        SCOPED_TRACE(path.string());
        fs::create_directories(folder / "a folder");
        data.presetSaved = false;
        save(path);
        EXPECT_TRUE(data.presetSaved);
        EXPECT_TRUE(questionsOver.empty());
        EXPECT_TRUE(fs::is_directory(folder / "a folder"));
    }
}

TEST_F(ProcessorPresetsTest, LoadOutcomes)
{
    const KnobValues before{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    const auto withKnob = [](KnobValues values, int knob, float value)
    {
        values[static_cast<size_t>(knob)] = value;
        return values;
    };
    // Starting from "0101", Hz60 becomes 1 and Hz120 becomes 0, while EqComp and Bypass are not in
    // the file and keep 0 and 1, which gives "1001". Knob1's 15 is limited to 1.0.
    const std::string plain = "<Root><Knob0>0.5</Knob0><Knob1>15</Knob1><Hz60>1</Hz60><Hz120>0</Hz120>"
                              "<Deactivate>1</Deactivate><AutoGain>1</AutoGain></Root>";
    const KnobValues plainKnobs = withKnob(withKnob(before, 0, 0.5f), 1, 1.0f);
    std::string oneMiB = "<Root><Knob0>0.5</Knob0></Root>";
    // Pads with spaces, which XML allows after the root element, to exactly 1048576 bytes. The
    // "over 1 MiB" row adds one more space and must change nothing.
    oneMiB += std::string(1024 * 1024 - oneMiB.size(), ' ');
    std::string manyChildren = "<Root>";
    // The knob comes after 20000 unknown elements, so they must be passed over without giving up.
    for (int i = 0; i < 20000; ++i)
        manyChildren += "<a/>";
    manyChildren += "<Knob0>0.5</Knob0></Root>";

    // Every case starts with a restored state waiting to be sent.
    enum class RestoredState
    {
        waiting,
        dropped
    };
    struct Case
    {
        const char* name;
        std::string file;
        KnobValues knobsAfter;
        std::string switchesAfter; // Hz60 Hz120 EqComp Bypass; every case starts at "0101"
        RestoredState restoredState;
    };
    // Unreadable files leave everything as it was, the waiting state included. In a readable one
    // each element stands alone: a bad Knob2 keeps its value while Knob4 is still applied. The
    // waiting state is dropped in the rows where a knob text is out of range, not a number or
    // empty, and kept where the knob values are in range.
    const Case cases[] = {
        {"a saved preset", examplePreset, exampleKnobs, "1010", RestoredState::waiting},
        {"<Root> at the first character; 15 applied as 1 and the push cancelled; Deactivate and AutoGain "
         "ignored",
         plain, plainKnobs, "1001", RestoredState::dropped},
        {"a text without <Root>", "<Preset><Knob0>0.5</Knob0></Preset>", before, "0101",
         RestoredState::waiting},
        {"text before <Root>", "junk <Root><Knob3>0.4</Knob3><EqComp></EqComp></Root>",
         withKnob(before, 3, 0.4f), "0101", RestoredState::waiting},
        {"not XML after <Root>", "<Root><Knob0>0.5</Knob1>", before, "0101", RestoredState::waiting},
        {"a knob text without a number", "<Root><Knob2>x</Knob2><Knob4>0.9</Knob4></Root>",
         withKnob(before, 4, 0.9f), "0101", RestoredState::dropped},
        {"an empty knob", "<Root><Knob2></Knob2></Root>", before, "0101", RestoredState::dropped},
        {"exactly 1 MiB", oneMiB, withKnob(before, 0, 0.5f), "0101", RestoredState::waiting},
        {"over 1 MiB", oneMiB + " ", before, "0101", RestoredState::waiting},
        {"an overlong form after <Root>", "x<Root>\xC0\x80" + std::string(4096, 'A'), before, "0101",
         RestoredState::waiting},
        {"an overlong form before <Root>: the file is its whole text",
         "\xC0\x80<Root><Knob0>0.5</Knob0></Root>", before, "0101", RestoredState::waiting},
        {"a surrogate inside a knob text", "<Root><Knob0>0.5\xED\xA0\x80</Knob0></Root>", before, "0101",
         RestoredState::waiting},
        {"an instruction inside an element is well-formed XML", "<Root><Knob0>0.5</Knob0><?x?>a</Root>",
         withKnob(before, 0, 0.5f), "0101", RestoredState::waiting},
        {"a cut character reference", "<Root>&#x", before, "0101", RestoredState::waiting},
        {"many children of other names", manyChildren, withKnob(before, 0, 0.5f), "0101",
         RestoredState::waiting},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row before may have changed any of this, so each row sets its whole starting point
        // again.
        setKnobs(processor, before);
        setSwitches(processor, "0101");
        setDeactivated(processor, false);
        const char restoredState[] = "VC2!\x01\x00\x00\x00x";
        // The length comes from sizeof because the data holds zero bytes, at which a string length
        // would stop.
        processor.setStateInformation(restoredState, sizeof restoredState);
        // Without a waiting state the check at the end of the row could not tell kept from
        // dropped.
        ASSERT_TRUE(processor.IsStateArrived());
        write(folder / "preset.fxb", c.file);

        load(folder / "preset.fxb");

        EXPECT_EQ(knobsOf(processor), c.knobsAfter);
        EXPECT_EQ(switchesOf(data), c.switchesAfter);
        // Fetched again, so that the processor's current data is checked as well as the reference
        // held by the fixture.
        EXPECT_EQ(switchesOf(*processor.GetGlobalData()), c.switchesAfter);
        EXPECT_FALSE(data.deactivate);
        EXPECT_EQ(processor.IsStateArrived(), c.restoredState == RestoredState::waiting);
    }
}

TEST_F(ProcessorPresetsTest, LoadingAMissingFileOrAFolderChangesNothing)
{
    setKnobs(processor, exampleKnobs);
    for (const auto& path : {folder / "missing.fxb", folder, fs::path("relative.fxb")})
    {
        SCOPED_TRACE(path.string());
        load(path);
        EXPECT_EQ(knobsOf(processor), exampleKnobs);
        // No switch may be marked for sending after a load that failed.
        EXPECT_EQ(changedSwitchesOf(data), "0000");
    }
}

TEST_F(ProcessorPresetsTest, LoadedSwitchesAreMarkedForSendingAndKnobsReachTheHost)
{
    HostLog host;
    processor.addListener(&host);
    write(folder / "preset.fxb", "<Root><Knob7>0.3</Knob7><Hz120>1</Hz120><Bypass>0</Bypass></Root>");
    load(folder / "preset.fxb");
    // The log is a local object and is destroyed before the processor, so it must be unregistered
    // here.
    processor.removeListener(&host);

    // The host sees one complete gesture for knob 7 and nothing for the knobs that the file does
    // not name.
    EXPECT_EQ(host.lines, "begin 7\nvalue 7 0.3\nend 7\n");
    // Hz120 and Bypass are marked because the file names them, Bypass even with the value 0; Hz60
    // and EqComp are absent from it and stay unmarked.
    EXPECT_EQ(changedSwitchesOf(data), "0101");
    EXPECT_FLOAT_EQ(processor.GetKnobValue(7), 0.3f); // the send step finds it as a change
}
