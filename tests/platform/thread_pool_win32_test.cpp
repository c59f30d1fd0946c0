#include <windows.h>
// Needs what windows.h declares.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/thread_pool.h"

namespace tembrel::platform {
namespace {

// The pipe lets in this user alone: its one entry is the user's own.
TEST(ThreadPoolWin32Test, OnlyTheWindowsUserMayOpenThePipe) {
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    std::string address = threads->environmentFor(threads->addClient(0)).at(0).second;
    std::wstring name(address.begin(), address.end());
    HANDLE pipe = CreateFileW(name.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &security),
              ERROR_SUCCESS);
    CloseHandle(pipe);
    ASSERT_NE(dacl, nullptr) << "no list would let everyone in";
    ASSERT_EQ(dacl->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    CloseHandle(token);
    EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                         reinterpret_cast<PSID>(&allowed->SidStart)));
    LocalFree(security);
}

}  // namespace
}  // namespace tembrel::platform
