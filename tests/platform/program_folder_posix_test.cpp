/*
 * Checks against Linux's /proc/self/exe link that the program path names the running executable.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/program_folder.h"

namespace tembrel::platform {
namespace {

TEST(ProgramFolder, IsWhereTheKernelSaysWeRun) {
    EXPECT_TRUE(sameFile(programPath(), "/proc/self/exe"));
}

}  // namespace
}  // namespace tembrel::platform
