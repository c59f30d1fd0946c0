#include "common/temporary_names.h"

#include <charconv>

#include "common/process_owner.h"

namespace tembrel::common {

namespace {

constexpr std::string_view kBootCharacters = "0123456789abcdef-";
constexpr std::string_view kDigits = "0123456789";
// Boot ids made of the boot's time in minutes (Windows) name the same boot when this close:
// a change of the clock moves them, and a live owner's files must never look an earlier boot's.
constexpr std::uint64_t kSameBootMinutes = 10;

// Host names go into file names; anything but these few characters is left out, so that the
// name splits back at its dots.
std::string safeHostName(const std::string& host) {
    std::string safe;
    for (const char c : host) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            safe.push_back(c);
        }
    }
    return safe;
}

std::string safeBootId(const std::string& id) {
    return id.find_first_not_of(kBootCharacters) == std::string::npos ? id : std::string();
}

// At most ten digits: every process id of both systems, and what an int64 surely holds.
bool isNumber(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of(kDigits) == std::string_view::npos;
}

std::int64_t numberOf(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Only two known ids that cannot be one boot's prove another boot.
bool otherBoot(std::string_view theirs, std::string_view ours) {
    if (theirs.empty() || ours.empty()) {
        return false;
    }
    if (theirs.find_first_not_of(kDigits) == std::string_view::npos &&
        ours.find_first_not_of(kDigits) == std::string_view::npos) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (std::from_chars(theirs.data(), theirs.data() + theirs.size(), a).ec != std::errc{} ||
            std::from_chars(ours.data(), ours.data() + ours.size(), b).ec != std::errc{}) {
            return false;
        }
        return (a > b ? a - b : b - a) > kSameBootMinutes;
    }
    return theirs != ours;
}

}  // namespace

TemporaryOwner thisProcess() {
    return TemporaryOwner{processId(), safeBootId(bootId()), safeHostName(hostName())};
}

std::string temporaryName(const TemporaryPattern& pattern, const TemporaryOwner& owner,
                          const std::vector<std::uint32_t>& numbers) {
    std::string name(pattern.prefix);
    name += std::to_string(owner.processId);
    for (const std::uint32_t number : numbers) {
        name += '-';
        name += std::to_string(number);
    }
    name += '.';
    name += owner.bootId;
    name += '.';
    name += owner.host;
    name += pattern.suffix;
    return name;
}

std::string temporaryName(const TemporaryPattern& pattern,
                          const std::vector<std::uint32_t>& numbers) {
    return temporaryName(pattern, thisProcess(), numbers);
}

bool isStaleTemporaryName(std::string_view name, const TemporaryPattern& pattern,
                          const TemporaryOwner& us, bool (*gone)(std::int64_t)) {
    if (name.size() <= pattern.prefix.size() + pattern.suffix.size() ||
        !name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix)) {
        return false;
    }
    // PID-N.BOOT.HOST
    const std::string_view rest = name.substr(
        pattern.prefix.size(), name.size() - pattern.prefix.size() - pattern.suffix.size());
    const auto firstDot = rest.find('.');
    const auto secondDot =
        firstDot == std::string_view::npos ? firstDot : rest.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos ||
        rest.find('.', secondDot + 1) != std::string_view::npos) {
        return false;
    }
    std::string_view numbers = rest.substr(0, firstDot);
    const std::string_view boot = rest.substr(firstDot + 1, secondDot - firstDot - 1);
    const std::string_view host = rest.substr(secondDot + 1);
    const auto dash = numbers.find('-');
    const std::string_view pid = numbers.substr(0, dash);
    if (!isNumber(pid) || dash == std::string_view::npos) {
        return false;
    }
    numbers.remove_prefix(dash + 1);
    for (int i = 0; i < pattern.numbers; ++i) {
        const auto end = i + 1 < pattern.numbers ? numbers.find('-') : numbers.size();
        if (end == std::string_view::npos || !isNumber(numbers.substr(0, end))) {
            return false;
        }
        numbers.remove_prefix(i + 1 < pattern.numbers ? end + 1 : end);
    }
    if (boot.find_first_not_of(kBootCharacters) != std::string_view::npos) {
        return false;
    }
    // Another host's process cannot be looked at: its files are left alone.
    if (host.empty() || host != us.host) {
        return false;
    }
    const std::int64_t owner = numberOf(pid);
    if (owner == us.processId) {
        return false;
    }
    return otherBoot(boot, us.bootId) || gone(owner);
}

bool isStaleTemporaryName(std::string_view name, const TemporaryPattern& pattern) {
    // What is no name of the pattern costs no look at the system.
    if (!name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix)) {
        return false;
    }
    return isStaleTemporaryName(name, pattern, thisProcess(), processGone);
}

}  // namespace tembrel::common
