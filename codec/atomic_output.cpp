#include "codec/atomic_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tembrel {

namespace {

// The one temporary file alive at a time, for the signal handler, which may only call
// async-signal-safe functions and so cannot reach the object.
char g_tempPath[PATH_MAX + 1];
volatile sig_atomic_t g_tempPathSet = 0;

void onSignal(int signo) {
    AtomicOutput::removeFromSignalHandler();
    ::signal(signo, SIG_DFL);
    ::raise(signo);
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string createReason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "output folder does not exist";
        case EACCES:
        case EPERM:
        case EROFS:
            return "output folder is not writable";
        default:
            return writeReason(error);
    }
}

}  // namespace

AtomicOutput::~AtomicOutput() {
    discard();
}

Outcome AtomicOutput::create(const std::string& outputPath) {
    m_outputPath = outputPath;
    struct stat st {};
    if (::stat(outputPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Failure{outputPath, "output path is a folder"};
    }
    std::string folder = folderOf(outputPath);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Failure{outputPath, "output folder does not exist"};
    }
    m_folder = folder;
    // An unnamed file vanishes by itself however the process ends, SIGKILL included; it gets
    // a name only at commit. File systems without unnamed files get a named one instead.
    int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        m_fd = unnamed;
        return std::nullopt;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return Failure{outputPath, createReason(errno)};
    }
    std::string pattern = folder + "/.codec-XXXXXX";
    if (pattern.size() > PATH_MAX) {
        return Failure{outputPath, "output path too long"};
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return Failure{outputPath, createReason(errno)};
    }
    m_fd = fd;
    m_tempPath = name.data();
    std::memcpy(g_tempPath, name.data(), name.size());
    g_tempPathSet = 1;
    // mkostemp makes the file private; give it the mode a plain new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::nullopt;
}

Outcome AtomicOutput::commit() {
    if (::fsync(m_fd) != 0) {
        return Failure{m_outputPath, writeReason(errno)};
    }
    if (m_tempPath.empty()) {
        if (Outcome named = nameUnnamedFile()) {
            return named;
        }
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return Failure{m_outputPath, writeReason(errno)};
    }
    if (::rename(m_tempPath.c_str(), m_outputPath.c_str()) != 0) {
        int error = errno;
        if (error == EISDIR) {
            return Failure{m_outputPath, "output path is a folder"};
        }
        return Failure{m_outputPath,
                       std::string("cannot rename into place: ") + std::strerror(error)};
    }
    g_tempPathSet = 0;
    m_tempPath.clear();
    // The rename itself reaches the disk with the folder's own flush.
    int dir = ::open(folderOf(m_outputPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

// Links the unnamed file into its folder under a free temporary name, for the rename.
Outcome AtomicOutput::nameUnnamedFile() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // Names that another process holds are skipped; this many taken in a row means something
    // else is wrong.
    constexpr int kNamingAttempts = 1000;
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        std::string name =
            m_folder + "/.codec-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (name.size() > PATH_MAX) {
            return Failure{m_outputPath, "output path too long"};
        }
        // The signal handler must know the name from the moment it exists.
        std::memcpy(g_tempPath, name.c_str(), name.size() + 1);
        g_tempPathSet = 1;
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) {
            // No /proc: linking the descriptor itself needs a privilege, but may be there.
            linked = ::linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            m_tempPath = name;
            return std::nullopt;
        }
        g_tempPathSet = 0;
        if (errno != EEXIST) {
            return Failure{m_outputPath, createReason(errno)};
        }
    }
    return Failure{m_outputPath, "no free temporary name in the output folder"};
}

void AtomicOutput::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        g_tempPathSet = 0;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

void AtomicOutput::removeFromSignalHandler() {
    if (g_tempPathSet) {
        ::unlink(g_tempPath);
    }
}

void AtomicOutput::removeOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(signo, &action, nullptr);
    }
}

}  // namespace tembrel
