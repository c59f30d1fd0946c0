/*
 * Does on POSIX what bringing an output file to its path needs: looking at what stands there,
 * making a temporary with or without a name, copying owner, mode and attributes onto its
 * descriptor, syncing it, and linking or renaming it into place. Calls that make, link, rename or
 * remove a name split the path into folder and last name, so that long paths work; the others take
 * the path whole. The signal calls at the end let a handler remove a file by name and then end the
 * process.
 */
#include "codec/system/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tembrel::os {

namespace {

// A path reached through its folder's descriptor and its last name: the system's calls take
// whole paths only up to PATH_MAX bytes, and a temporary beside an output path near that limit
// is longer. Only the folder's path and the name must each be within the limits then.
class AtFolder {
  public:
    explicit AtFolder(const std::string& path) {
        auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            m_name = path;
            return;
        }
        // "/a/b" gives the folder "/a" and the name "b"; for "/b" the part before the slash is
        // empty, so the root is put in its place.
        m_name = path.substr(slash + 1);
        std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        // O_PATH needs no read permission on the folder, so one that may be entered and written
        // but not listed still works.
        m_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_owned = true;
    }
    ~AtFolder() {
        if (m_owned && m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    AtFolder(const AtFolder&) = delete;
    AtFolder& operator=(const AtFolder&) = delete;

    // AT_FDCWD for a bare name; -1, with errno, when the folder cannot be opened.
    int fd() const { return m_fd; }
    const char* name() const { return m_name.c_str(); }

  private:
    int m_fd = AT_FDCWD;
    bool m_owned = false;
    std::string m_name;
};

}  // namespace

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

// The root as folder gives "//x", which Linux resolves as "/x".
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::size_t maxPathBytes() {
    // A folder's path within PATH_MAX, and a name within NAME_MAX in it (see AtFolder).
    return PATH_MAX + NAME_MAX;
}

bool meansDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

namespace {

void describe(const struct stat& st, Entry& entry) {
    if (S_ISREG(st.st_mode)) {
        entry.kind = Entry::Kind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = Entry::Kind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        entry.kind = Entry::Kind::Link;
    } else if (S_ISSOCK(st.st_mode)) {
        entry.kind = Entry::Kind::Socket;
    } else {
        // FIFOs land here too, together with character and block devices.
        entry.kind = Entry::Kind::Device;
    }
    entry.mode = st.st_mode & 07777;
    entry.owner = st.st_uid;
    entry.group = st.st_gid;
}

}  // namespace

// Describes a link itself, not its target. Nothing at the path, or a missing folder on the way, is
// a success that leaves the entry at its defaults; any other error gives false.
bool inspect(const std::string& path, Entry& entry) {
    struct stat st {};
    entry = Entry{};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    describe(st, entry);
    return true;
}

// Here a missing target is a failure, so a dangling link gives false.
bool inspectFollowing(const std::string& path, Entry& entry) {
    struct stat st {};
    entry = Entry{};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    describe(st, entry);
    return true;
}

bool readLink(const std::string& path, std::string& target) {
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target short without an error, so a result that fills the buffer counts
    // as too long.
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
        return false;
    }
    target.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

bool mayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

// The file vanishes when closed unless nameUnnamed links it first. O_EXCL must stay out of the
// flags: with O_TMPFILE it forbids that link.
int createUnnamed(const std::string& folder) {
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int createNamed(const std::string& path) {
    AtFolder at(path);
    if (at.fd() == -1) {
        return -1;
    }
    // O_EXCL fails on a name already taken, even by a dangling link. Mode 0600 keeps other users
    // out until giveDefaultMode or giveOwnerAndMode sets the final one.
    return ::openat(at.fd(), at.name(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool nameUnnamed(int fd, const std::string& path) {
    AtFolder at(path);
    if (at.fd() == -1) {
        return false;
    }
    // The entry in /proc is itself a link to the open file, hence AT_SYMLINK_FOLLOW below. linkat
    // does not replace an existing name: it fails with EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), at.fd(), at.name(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    // No /proc: linking the descriptor itself needs a privilege, but may be there.
    return errno == ENOENT && ::linkat(fd, "", at.fd(), at.name(), AT_EMPTY_PATH) == 0;
}

int openExisting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

void giveDefaultMode(int fd) {
    // The mask can only be read by setting another, so it is put back at once. With a mask of 022
    // the file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

void giveOwnerAndMode(int fd, const Entry& like) {
    // The owner comes before the mode because changing it can clear the setuid and setgid bits. If
    // the full change fails, those two bits are dropped, even when the group alone could be given:
    // 04755 becomes 0755.
    bool kept = ::fchown(fd, like.owner, like.group) == 0;
    // Another owner is for root to give, but a group of one's own is not; without either the
    // file is simply ours.
    if (!kept && ::fchown(fd, static_cast<uid_t>(-1), like.group) != 0) {
    }
    ::fchmod(fd, kept ? like.mode : like.mode & 01777);
}

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

std::vector<std::string> attributeNames(const std::string& path) {
    std::vector<std::string> names;
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) {
        return names;
    }
    std::string list(static_cast<size_t>(size), '\0');
    size = ::listxattr(path.c_str(), list.data(), list.size());
    // The list holds names each ended by a zero byte: for "user.a" and "user.bc" the offset goes
    // from 0 to 7 to 15, the end. If the list grew since its size was asked, the second call fails
    // and the loop does not run.
    for (size_t at = 0; size > 0 && at < static_cast<size_t>(size);) {
        std::string name(list.c_str() + at);
        at += name.size() + 1;
        if (name.rfind("user.", 0) == 0 || name == kAccessAcl) {
            names.push_back(name);
        }
    }
    return names;
}

bool readAttribute(const std::string& path, const std::string& name, std::string& value) {
    ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) {
        return false;
    }
    value.assign(static_cast<size_t>(size), '\0');
    // A value that grew in between makes this call fail; one that shrank is cut to its new size
    // below.
    size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) {
        return false;
    }
    value.resize(static_cast<size_t>(size));
    return true;
}

// The group's permissions that an access control list really grants: the owning group's entry
// within the mask (the mode's group bits show the mask alone).
int aclGroupPermissions(const std::string& acl) {
    constexpr uint16_t kGroupObject = 0x04;
    constexpr uint16_t kMask = 0x10;
    constexpr size_t kHeader = 4;
    constexpr size_t kEntry = 8;
    // Both start with all permissions, so an entry that is absent takes nothing away. A group
    // entry of 7 under a mask of 5 gives 5.
    int group = 7;
    int mask = 7;
    for (size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(acl[at + i]); };
        // The tag is stored low byte first whatever the machine's byte order, so it is put
        // together by hand.
        uint16_t tag = static_cast<uint16_t>(byte(0) | (byte(1) << 8));
        int permissions = byte(2) & 7;
        if (tag == kGroupObject) {
            group = permissions;
        } else if (tag == kMask) {
            mask = permissions;
        }
    }
    return group & mask;
}

}  // namespace

// Copies what it can and reports nothing. It belongs after giveOwnerAndMode, whose fchmod would
// set again the group bits narrowed here.
void giveAttributesOf(const std::string& path, int fd) {
    for (const std::string& name : attributeNames(path)) {
        std::string value;
        if (!readAttribute(path, name, value)) {
            continue;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ||
            name != kAccessAcl) {
            continue;
        }
        // Without its list the file must not let its group do more than the list did.
        struct stat st {};
        // Only takes bits away from the group: with mode 0664 and a list granting it 4, the result
        // is 0644.
        if (::fstat(fd, &st) == 0) {
            auto group = static_cast<mode_t>(aclGroupPermissions(value) << 3);
            ::fchmod(fd, (st.st_mode & 07777 & ~S_IRWXG) | (st.st_mode & group));
        }
    }
}

bool syncFile(int fd) {
    return ::fsync(fd) == 0;
}

// Makes a new or changed name in the folder last through a crash, which syncing the file alone
// does not ensure. It opens with O_RDONLY since fsync refuses an O_PATH descriptor.
void syncFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The target is replaced in one step, so others see either the old file or the new one. Both paths
// must be on the same file system.
bool renameOver(const std::string& from, const std::string& to) {
    AtFolder source(from);
    AtFolder target(to);
    if (source.fd() == -1 || target.fd() == -1) {
        return false;
    }
    return ::renameat(source.fd(), source.name(), target.fd(), target.name()) == 0;
}

void closeFile(int fd) {
    ::close(fd);
}

bool removeFile(const std::string& path) {
    AtFolder at(path);
    return at.fd() != -1 && ::unlinkat(at.fd(), at.name(), 0) == 0;
}

// The names come in no set order, with "." and ".." among them; a folder that cannot be opened
// gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

void catchEndSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // With an empty mask, another of these signals may interrupt the handler. SA_RESTART is not
    // set, so a blocking call can return EINTR.
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(signo, &action, nullptr);
    }
}

void removeFileInHandler(const char* path) {
    // As AtFolder, with only async-signal-safe calls and no allocation.
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        ::unlink(path);
        return;
    }
    auto length = static_cast<size_t>(slash - path);
    if (length >= sizeof folder) {
        return;
    }
    std::memcpy(folder, path, length);
    // For "/x" the length is 0: the end mark goes to index 1, leaving index 0 for the slash.
    folder[length == 0 ? 1 : length] = '\0';
    if (length == 0) {
        folder[0] = '/';
    }
    int dir = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::unlinkat(dir, slash + 1, 0);
        ::close(dir);
    }
}

// Dying of the signal itself, not by an exit code, shows the parent process what ended this one.
// Inside the handler the raised signal stays blocked until the handler returns.
void endBySignal(int signo) {
    ::signal(signo, SIG_DFL);
    ::raise(signo);
}

// A write past the size limit then fails with EFBIG instead of killing the process.
void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

void ignoreBrokenPipeSignal() {
    ::signal(SIGPIPE, SIG_IGN);
}

// Looks at the soft limit, the one that is enforced; if it cannot be read, the answer is false.
bool fileSizeLimited() {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace tembrel::os
