/*
 * Writes the owner of a temporary file into its name and later reads it back to decide whether
 * that owner is gone. Cleaning a folder goes from a wide search, through the strict check of each
 * name found, to the deletion of those that pass. The names made and the names checked go through
 * the same host and boot filters, so both sides must change together. Wherever a part is malformed
 * or the owner is in doubt, the file stays.
 */
#include "platform/temporary_names.h"

#include <string_view>

#include "platform/directory_search.h"
#include "platform/files.h"
#include "platform/process_owner.h"

namespace tembrel::platform {

namespace {

constexpr std::string_view kPrefix = ".tembrel-";
constexpr std::string_view kSuffix = ".part";

// Host names go into file names; anything but these few characters is left out, so that the
// name splits back at its dots.
std::string safeHostName() {
    // A host called "my.host" becomes "myhost"; a dot let through would add a field and the name
    // would no longer parse.
    std::string safe;
    for (const char c : hostName()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            safe.push_back(c);
        }
    }
    return safe;
}

std::string safeBootId() {
    const std::string id = bootId();
    // An id with any other character counts as unknown and gives an empty field, which the stale
    // check does not compare.
    return id.find_first_not_of("0123456789abcdef-") == std::string::npos ? id : std::string();
}

bool isNumber(std::string_view text) {
    // Ten digits are enough for the largest 32-bit value, 4294967295, and few enough that
    // std::stoll cannot overflow on them.
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string ownedTemporaryName(unsigned counter, unsigned random) {
    return std::string(kPrefix) + std::to_string(processId()) + "-" + std::to_string(counter) +
           "-" + std::to_string(random) + "." + safeBootId() + "." + safeHostName() +
           std::string(kSuffix);
}

bool isStaleTemporaryName(const std::string& name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    // From ".tembrel-812-3-77.ab-1.box.part" this leaves "812-3-77.ab-1.box", which splits into
    // numbers "812-3-77", boot "ab-1" and host "box".
    const std::string_view rest = std::string_view(name).substr(
        kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // PID-N-RANDOM.BOOT.HOST
    const auto firstDot = rest.find('.');
    const auto secondDot =
        firstDot == std::string_view::npos ? firstDot : rest.find('.', firstDot + 1);
    // Exactly two dots are accepted, no fewer and no more.
    if (secondDot == std::string_view::npos ||
        rest.find('.', secondDot + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view numbers = rest.substr(0, firstDot);
    const std::string_view boot = rest.substr(firstDot + 1, secondDot - firstDot - 1);
    const std::string_view host = rest.substr(secondDot + 1);
    const auto dash = numbers.find('-');
    const auto secondDash = dash == std::string_view::npos ? dash : numbers.find('-', dash + 1);
    if (secondDash == std::string_view::npos) {
        return false;
    }
    const std::string_view pid = numbers.substr(0, dash);
    // A third dash is caught here as well: "1-2-3-4" leaves "3-4" as the last number, which is not
    // all digits.
    if (!isNumber(pid) || !isNumber(numbers.substr(dash + 1, secondDash - dash - 1)) ||
        !isNumber(numbers.substr(secondDash + 1)) ||
        boot.find_first_not_of("0123456789abcdef-") != std::string_view::npos) {
        return false;
    }
    // Another host's process cannot be looked at: its files are left alone.
    if (host.empty() || host != safeHostName()) {
        return false;
    }
    const std::int64_t owner = std::stoll(std::string(pid));
    // Our own temporaries may still be in use, so our process id settles the matter before the
    // boots are compared.
    if (owner == processId()) {
        return false;
    }
    const std::string ourBoot = safeBootId();
    // A different boot proves the owner gone even if its id is in use again by now. With either
    // boot unknown, or both the same, only the process id can tell.
    if (!ourBoot.empty() && !boot.empty() && boot != ourBoot) {
        return true;
    }
    return processGone(owner);
}

void removeStaleTemporaries(const std::string& folder) {
    // The mask is only a first sieve: it ignores case and would also find a user's
    // ".tembrel-notes.part", which the name check then turns down.
    for (const std::string& name : searchDirectory(folder + ".tembrel-*.part")) {
        if (isStaleTemporaryName(name)) {
            deleteFile(folder + name);
        }
    }
}

}  // namespace tembrel::platform
