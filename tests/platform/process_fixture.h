/*
 * Gives each process test a fresh folder, one input file and a fake codec whose behaviour is
 * handed over through the environment, which the child inherits from the test process.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.h"
#include "process_log.h"
#include "system.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {

// The fake codec in a fresh folder, logging its calls, with one input file.
class ProcessTest : public ::testing::Test {
  protected:
    // The fake consults its plan and rules before the default, so a value left in either would
    // override the behaviour runFake sets.
    void SetUp() override {
        testing::setVariable("FAKE_CODEC_LOG", dir / "log");
        testing::unsetVariable("FAKE_CODEC_PLAN");
        testing::unsetVariable("FAKE_CODEC_RULES");
        testing::unsetVariable("FAKE_CODEC_DEFAULT");
        input = dir.write("in.mp3", "some audio");
    }
    std::optional<ProcessStatus> runFake(const std::string& behaviour) {
        testing::setVariable("FAKE_CODEC_DEFAULT", behaviour);
        return runCommand({fakeCodec, {"--decode", input, dir / "out.wav"}, {}, {}});
    }

    test::TempFolder dir;
    std::string input;
    const std::string fakeCodec = testing::fakeCodecPath();
};

}  // namespace tembrel::platform
