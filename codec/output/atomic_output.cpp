#include "codec/output/atomic_output.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/process_owner.h"
#include "common/temporary_names.h"

namespace tembrel {

namespace {

constexpr int kMaxLinks = 40;
// Names that another process holds are skipped; this many taken in a row means something else
// is wrong.
constexpr int kNamingAttempts = 1000;

// The one temporary file alive at a time, for the signal handler, which may only call
// async-signal-safe functions and so cannot reach the object. Room for a folder of the longest
// path of any system and a name in it.
char g_tempPath[4096 + 256 + 1];
volatile sig_atomic_t g_tempPathSet = 0;

void onSignal(int signo) {
    AtomicOutput::removeFromSignalHandler();
    os::endBySignal(signo);
}

void noteTempPath(const std::string& path) {
    std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
    g_tempPathSet = 1;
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
    // What the path leads to, links followed by the system: /dev/stdout and /proc/self/fd/N
    // lead to a pipe through links whose text names no file.
    os::Entry reached;
    if (os::inspectFollowing(m_outputPath, reached) && reached.kind == os::Entry::Kind::Device) {
        m_target = m_outputPath;
        m_existing = reached;
        return writeIntoDevice();
    }
    if (Outcome failed = followLinks()) {
        return failed;
    }
    m_folder = os::folderOf(m_target);
    switch (m_existing.kind) {
        case os::Entry::Kind::Folder:
            return failure("output path is a folder");
        case os::Entry::Kind::Socket:
            return failure("cannot write: the output path is a socket");
        case os::Entry::Kind::Device:
            return writeIntoDevice();
        case os::Entry::Kind::Regular:
            // A read-only file system says so when the temporary file is made.
            if (!os::mayWrite(m_target) && errno != EROFS) {
                return failure(std::string("cannot write: ") + std::strerror(errno));
            }
            break;
        default:
            break;
    }
    return createTemporary();
}

Outcome AtomicOutput::followLinks() {
    m_target = m_outputPath;
    for (int depth = 0;; ++depth) {
        if (!os::inspect(m_target, m_existing)) {
            return failure(createReason(errno));
        }
        if (m_existing.kind != os::Entry::Kind::Link) {
            return std::nullopt;
        }
        std::string text;
        if (depth == kMaxLinks || !os::readLink(m_target, text)) {
            return failure("cannot follow the symbolic link at the output path");
        }
        m_target = os::isAbsolute(text) ? text : os::inFolder(os::folderOf(m_target), text);
    }
}

Outcome AtomicOutput::createTemporary() {
    // An unnamed file vanishes by itself however the process ends, SIGKILL included; it gets
    // a name only at commit. File systems without unnamed files get a named one instead.
    int fd = os::createUnnamed(m_folder);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        return createNamedTemporary();
    }
    if (fd < 0) {
        return failure(temporaryReason(errno));
    }
    m_fd = fd;
    if (m_existing.kind == os::Entry::Kind::Regular) {
        os::giveOwnerAndMode(m_fd, m_existing);
        os::giveAttributesOf(m_target, m_fd);
    }
    return std::nullopt;
}

// The existing file may be writable where its folder is not: replacing it needs both.
std::string AtomicOutput::temporaryReason(int error) const {
    if ((error == EACCES || error == EPERM) && m_existing.kind == os::Entry::Kind::Regular) {
        return "cannot replace the file: the folder " + m_folder + " does not allow new files";
    }
    return createReason(error);
}

Outcome AtomicOutput::createNamedTemporary() {
    removeStaleTemporaries();
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        std::string name = temporaryName(attempt);
        if (name.size() > std::min(os::maxPathBytes(), sizeof g_tempPath - 1)) {
            return failure("output path too long");
        }
        int fd = os::createNamed(name);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return failure(temporaryReason(errno));
        }
        m_fd = fd;
        m_tempPath = name;
        noteTempPath(name);
        if (m_existing.kind == os::Entry::Kind::Regular) {
            os::giveOwnerAndMode(m_fd, m_existing);
            os::giveAttributesOf(m_target, m_fd);
        } else {
            os::giveDefaultMode(m_fd);
        }
        return std::nullopt;
    }
    return failure("no free temporary name in the output folder");
}

// .codec-PID-ATTEMPT.BOOT.HOST: a later run on the same host can tell whether the process that
// made it is gone, and after a reboot it surely is.
std::string AtomicOutput::temporaryName(int attempt) const {
    return os::inFolder(m_folder, common::temporaryName(common::kCodecTemporaries,
                                                        {static_cast<std::uint32_t>(attempt)}));
}

void AtomicOutput::removeStaleTemporaries() const {
    const common::TemporaryOwner us = common::thisProcess();
    for (const std::string& name : os::namesIn(m_folder)) {
        if (common::isStaleTemporaryName(name, common::kCodecTemporaries, us,
                                         common::processGone)) {
            os::removeFile(os::inFolder(m_folder, name));
        }
    }
}

Outcome AtomicOutput::writeIntoDevice() {
    int device = os::openExisting(m_target);
    if (device < 0) {
        return failure(std::string("cannot write: ") + std::strerror(errno));
    }
    m_deviceFd = device;
    m_fd = device;
    return std::nullopt;
}

Outcome AtomicOutput::commit() {
    if (m_deviceFd >= 0) {
        discard();
        return std::nullopt;
    }
    if (!os::syncFile(m_fd)) {
        return failure(writeReason(errno));
    }
    if (m_tempPath.empty()) {
        if (Outcome named = nameUnnamedFile()) {
            return named;
        }
    }
    int fd = m_fd;
    m_fd = -1;
    os::closeFile(fd);
    if (!os::renameOver(m_tempPath, m_target)) {
        int error = errno;
        if (error == EISDIR) {
            return failure("output path is a folder");
        }
        return failure(std::string("cannot rename into place: ") + std::strerror(error));
    }
    g_tempPathSet = 0;
    m_tempPath.clear();
    // The rename itself reaches the disk with the folder's own flush.
    os::syncFolder(m_folder);
    return std::nullopt;
}

// Links the unnamed file into its folder under a free temporary name, for the rename.
Outcome AtomicOutput::nameUnnamedFile() {
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        std::string name = temporaryName(attempt);
        if (name.size() > std::min(os::maxPathBytes(), sizeof g_tempPath - 1)) {
            return failure("output path too long");
        }
        // The signal handler must know the name from the moment it exists.
        noteTempPath(name);
        if (os::nameUnnamed(m_fd, name)) {
            m_tempPath = name;
            return std::nullopt;
        }
        g_tempPathSet = 0;
        if (errno != EEXIST) {
            return failure(createReason(errno));
        }
    }
    return failure("no free temporary name in the output folder");
}

void AtomicOutput::discard() {
    if (m_fd >= 0) {
        os::closeFile(m_fd);
    }
    m_fd = -1;
    m_deviceFd = -1;
    if (!m_tempPath.empty()) {
        g_tempPathSet = 0;
        os::removeFile(m_tempPath);
        m_tempPath.clear();
    }
}

void AtomicOutput::removeFromSignalHandler() {
    if (g_tempPathSet) {
        os::removeFileInHandler(g_tempPath);
    }
}

void AtomicOutput::removeOnSignals() {
    os::catchEndSignals(onSignal);
}

}  // namespace tembrel
