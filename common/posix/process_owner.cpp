#include "common/process_owner.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>

namespace tembrel::common {

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

std::int64_t processId() {
    return static_cast<std::int64_t>(::getpid());
}

bool processGone(std::int64_t id) {
    // An id no pid_t holds would name another process, or a group, once cut to size.
    if (id <= 0 || id > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    // EPERM: a process of another user holds the id, so the owner may still be alive.
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

}  // namespace tembrel::common
