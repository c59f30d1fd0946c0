/*
 * Checks that the program's folder is that of the running executable, ends in a separator and
 * stays the same when the current folder changes.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

TEST(ProgramFolder, FolderOfTheRunningExecutableWhateverTheCurrentFolder) {
    const std::string before = programFolder();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), test::kSeparator);
    EXPECT_EQ(programPath(), before + PLATFORM_TESTS_NAME);
    EXPECT_TRUE(fileExists(programPath()));

    test::TempFolder dir;
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(test::nativePath(dir.path()));
    const std::string after = programFolder();
    // Restored before the check and before the temporary folder is removed.
    std::filesystem::current_path(current);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tembrel::platform
