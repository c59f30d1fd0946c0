/*
 * Checks how a mode, encoder settings and two folders become a plan of codec calls, and which
 * parts of a plan its key tells apart. The tests build a PlanContext, hand it to planConversion
 * with a source and a path style, and compare the resulting arguments and paths as plain text. No
 * codec runs and no file is touched, so the paths need not exist. The last test covers the step
 * before planning, which reads the mode from the window's buttons.
 */
#include "conversion/conversion_plan.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tembrel {
namespace {

using Args = std::vector<std::string>;

// The defaults let a test name only what it varies: quality 7 and bitrate 96 show up as "-q 7 -b
// 96" in the expected arguments. Both folders end with a separator, and a nullopt mode stands for
// no button checked.
PlanContext context(std::optional<ConversionMode> mode,
                    std::optional<EncoderSettings> settings = EncoderSettings{7, 96}) {
    return {mode, settings, "/apps/", "/out/"};
}

TEST(ConversionPlan, EachModeGivesItsStepsOutputAndTemporary) {
    struct Case {
        ConversionMode mode;
        const char* source;
        std::vector<Args> steps;
        const char* outputPath;
        const char* outputName;
        const char* temporaryPath;
    };
    const Case cases[] = {
        {ConversionMode::Mp3ToWav,
         "/in/a.mp3",
         {{"--decode", "/in/a.mp3", "/out/a.wav"}},
         "/out/a.wav",
         "a.wav",
         ""},
        {ConversionMode::WavToMp3,
         "/in/t.wav",
         {{"-q", "7", "-b", "96", "/in/t.wav", "/out/t.mp3"}},
         "/out/t.mp3",
         "t.mp3",
         ""},
        {ConversionMode::Mp3ToMp3,
         "/in/s.mp3",
         {{"--decode", "/in/s.mp3", "/out/bak.wav"},
          {"-q", "7", "-b", "96", "/out/bak.wav", "/out/s.mp3"}},
         "/out/s.mp3",
         "s.mp3",
         "/out/bak.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(modeInfo(c.mode).caption);
        const std::optional<ConversionPlan> plan =
            planConversion(context(c.mode), c.source, PathStyle::posix());
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->mode, c.mode);
        EXPECT_EQ(plan->source, c.source);
        std::vector<Args> steps;
        // The program is checked apart because the argument lists start at the first option.
        // Comparing the collected lists afterwards also catches a missing, extra or swapped step.
        for (const CodecCall& step : plan->steps) {
            EXPECT_EQ(step.program, "/apps/codec");
            steps.push_back(codecArguments(step));
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(plan->outputPath, c.outputPath);
        EXPECT_EQ(plan->outputName, c.outputName);
        EXPECT_EQ(plan->temporaryPath, c.temporaryPath);
        EXPECT_EQ(plan->twoSteps(), c.mode == ConversionMode::Mp3ToMp3);
    }
}

// A decode takes no quality or bitrate, so Mp3ToWav is still planned without settings. The
// two-step mode is not, since its second step encodes.
TEST(ConversionPlan, NothingWithoutAModeOrWithoutTheSettingsAnEncodeNeeds) {
    const PathStyle style = PathStyle::posix();
    EXPECT_FALSE(planConversion(context(std::nullopt), "/in/a.mp3", style));
    EXPECT_FALSE(
        planConversion(context(ConversionMode::WavToMp3, std::nullopt), "/in/a.wav", style));
    EXPECT_FALSE(
        planConversion(context(ConversionMode::Mp3ToMp3, std::nullopt), "/in/a.mp3", style));
    EXPECT_TRUE(
        planConversion(context(ConversionMode::Mp3ToWav, std::nullopt), "/in/a.mp3", style));
}

// The name passed in replaces the default bak.wav and must appear in both steps, as the output of
// the decode and the input of the encode. Under the Windows style the program gains ".exe" and the
// command line quotes program and paths, but not the options.
TEST(ConversionPlan, TheTwoStepTemporaryIsTheNameGivenInTheOutputFolder) {
    const PlanContext windows{ConversionMode::Mp3ToMp3, EncoderSettings{2, 128}, "C:\\Apps\\",
                              "E:\\Out\\"};
    const std::optional<ConversionPlan> plan =
        planConversion(windows, "D:\\In\\s.mp3", PathStyle::windows(), "bak3.wav");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->temporaryPath, "E:\\Out\\bak3.wav");
    EXPECT_EQ(codecCommandLine(plan->steps[0]),
              R"("C:\Apps\codec.exe" --decode "D:\In\s.mp3" "E:\Out\bak3.wav")");
    EXPECT_EQ(codecCommandLine(plan->steps[1]),
              R"("C:\Apps\codec.exe" -q 2 -b 128 "E:\Out\bak3.wav" "E:\Out\s.mp3")");
    EXPECT_EQ(plan->outputPath, "E:\\Out\\s.mp3");
    EXPECT_EQ(plan->outputName, "s.mp3");
}

// The run asks work ahead for its plan by key: the two-step temporary it chose may differ from
// the one work ahead planned with, nothing else may.
TEST(PlanKey, LeavesOutOnlyTheTwoStepTemporary) {
    const PathStyle style = PathStyle::posix();
    const auto key = [&style](const PlanContext& c, const char* source,
                              const char* temporary = "bak.wav") {
        // value() throws when there is no plan, so a failed planning ends the test instead of
        // letting two empty results compare as equal.
        return planKey(planConversion(c, source, style, temporary).value());
    };
    const PlanContext twoSteps = context(ConversionMode::Mp3ToMp3);
    EXPECT_EQ(key(twoSteps, "/in/a.mp3"), key(twoSteps, "/in/a.mp3", "bak3.wav"));
    EXPECT_NE(key(twoSteps, "/in/a.mp3"),
              key(context(ConversionMode::Mp3ToMp3, EncoderSettings{7, 128}), "/in/a.mp3"));
    EXPECT_NE(key(twoSteps, "/in/a.mp3"), key(twoSteps, "/in/b.mp3"));
    PlanContext otherProgram = context(ConversionMode::Mp3ToWav);
    otherProgram.programFolder = "/apps2/";
    EXPECT_NE(key(context(ConversionMode::Mp3ToWav), "/in/a.mp3"), key(otherProgram, "/in/a.mp3"));
    PlanContext otherFolder = context(ConversionMode::Mp3ToWav);
    otherFolder.outputFolder = "/elsewhere/";
    EXPECT_NE(key(context(ConversionMode::Mp3ToWav), "/in/a.mp3"), key(otherFolder, "/in/a.mp3"));
    EXPECT_NE(key(context(ConversionMode::Mp3ToWav), "/in/a.mp3"),
              key(context(ConversionMode::Mp3ToMp3), "/in/a.mp3"));
}

TEST(CheckedMode, TheFirstCheckedButtonInTheModesOrderOrNone) {
    testing::FakeWindow window;
    for (const ModeInfo& info : kModes) {
        window.mode = info.mode;
        EXPECT_EQ(checkedMode(window), info.mode) << info.caption;
    }
    window.mode = std::nullopt;
    EXPECT_EQ(checkedMode(window), std::nullopt);
    // This predicate says yes to both WavToMp3 and Mp3ToMp3, which the fake window cannot do, so
    // the result shows that the earlier mode wins.
    EXPECT_EQ(checkedMode([](ConversionMode mode) { return mode != ConversionMode::Mp3ToWav; }),
              ConversionMode::WavToMp3);
}

}  // namespace
}  // namespace tembrel
