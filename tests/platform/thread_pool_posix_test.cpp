#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/thread_pool.h"

namespace tembrel::platform {
namespace {

// The socket's folder is this user's alone, and goes with the pool.
TEST(ThreadPoolPosixTest, TheSocketLiesInAPrivateFolder) {
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    std::string address = threads->environmentFor(threads->addClient(0)).at(0).second;
    std::string folder = address.substr(0, address.rfind('/'));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    threads.reset();
    EXPECT_NE(::stat(folder.c_str(), &info), 0);
}

}  // namespace
}  // namespace tembrel::platform
