#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tembrel::common {

// How a program names the temporaries it leaves in a folder while it works:
// PREFIX PID-N.BOOT.HOST SUFFIX, with `numbers` numbers of its own after the process id, so
// that a later process on the same host can tell when their owner is gone.
struct TemporaryPattern {
    std::string_view prefix;
    int numbers = 1;
    std::string_view suffix;
};

// The window's work ahead: ".tembrel-PID-N-RANDOM.BOOT.HOST.part".
inline constexpr TemporaryPattern kWindowTemporaries{".tembrel-", 2, ".part"};
// The codec's output until it is committed: ".codec-PID-ATTEMPT.BOOT.HOST".
inline constexpr TemporaryPattern kCodecTemporaries{".codec-", 1, ""};

// What a name says of its owner: the process, the host's boot and the host, the last two with
// only the characters a name may hold.
struct TemporaryOwner {
    std::int64_t processId = 0;
    std::string bootId;
    std::string host;
};

// This process, as its temporaries name it.
TemporaryOwner thisProcess();

std::string temporaryName(const TemporaryPattern& pattern, const TemporaryOwner& owner,
                          const std::vector<std::uint32_t>& numbers);
// A name of this process's.
std::string temporaryName(const TemporaryPattern& pattern,
                          const std::vector<std::uint32_t>& numbers);

// True for a name of exactly the pattern whose owner is surely gone: made on our host (a name
// without a host is no one's for sure) by another process, in another boot (when both boots
// are known) or by a process that `gone` says no longer exists. False for every other name, a
// user's file above all, since what is true here is deleted.
bool isStaleTemporaryName(std::string_view name, const TemporaryPattern& pattern,
                          const TemporaryOwner& us, bool (*gone)(std::int64_t));
// As seen by this process, with the system's processGone (a scan of a folder takes
// thisProcess() once instead).
bool isStaleTemporaryName(std::string_view name, const TemporaryPattern& pattern);

}  // namespace tembrel::common
