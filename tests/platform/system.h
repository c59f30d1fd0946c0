#pragma once

// What the platform tests need of the system beyond the code under test, one file per
// system (system_posix.cpp, system_win32.cpp).

#include <functional>
#include <string>

#include "conversion/path_style.h"
#include "platform/process.h"

namespace tembrel::testing {

void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);

// The fake codec built beside these tests.
std::string fakeCodecPath();

// The pool client built beside these tests (pool_client.cpp), and the real codec of the build.
std::string poolClientPath();
std::string codecPath();

// How the program spells paths on this system, with the fake codec's file name.
PathStyle nativeStyle();

// A program that exists on the search path but not as the bare name in our folder.
std::string bareProgramName();

// Narrows this process (on POSIX, this thread) to the first core it may run on, and gives the
// old cores back when it goes out of scope. False from ok() when the system refused.
class OneCore {
  public:
    OneCore();
    ~OneCore() {
        if (m_restore) {
            m_restore();
        }
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool ok() const { return static_cast<bool>(m_restore); }

  private:
    std::function<void()> m_restore;
};

// Blocks until the process has ended, leaving its end for pollProcess or waitProcess to read.
void waitUntilEnded(platform::BackgroundProcess process);

}  // namespace tembrel::testing
