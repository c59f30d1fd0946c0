/*
 * Serves reads of one regular file through a 64 KiB buffer, keeping the reading position in the
 * object and not in the descriptor. open() passes its descriptor to adopt(), which must succeed
 * before anything is read, since it sets the size and the buffer. seek() only moves the position;
 * read() then copies from the buffer where that covers the position and otherwise calls readAt(),
 * which records the first error.
 */
#include "codec/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec/system/input_files.h"
#include "codec/system/system_calls.h"

namespace tembrel {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

InputFile::~InputFile() {
    if (m_fd >= 0 && m_ownsFd) {
        os::closeInput(m_fd);
    }
}

Outcome InputFile::open(const std::string& path) {
    int fd = os::openForReading(path);
    if (fd < 0) {
        // Kept at once, since later calls may change errno.
        int error = errno;
        if (error == ENOENT) {
            return Failure{path, "no such file"};
        }
        // What a socket gives, and a device without its driver.
        if (error == ENXIO) {
            return Failure{path, "not a regular file"};
        }
        return Failure{path, std::string("cannot open: ") + std::strerror(error)};
    }
    return adopt(fd, path);
}

Outcome InputFile::adopt(int fd, const std::string& name) {
    // Stored before the checks, so that the destructor closes the descriptor even when the file is
    // refused.
    m_fd = fd;
    m_path = name;
    os::InputStat st;
    if (!os::describeInput(fd, st)) {
        return Failure{name, readReason(errno)};
    }
    if (st.kind == os::InputStat::Kind::Folder) {
        return Failure{name, "is a folder, not a file"};
    }
    if (st.kind != os::InputStat::Kind::Regular) {
        return Failure{name, "not a regular file"};
    }
    m_size = st.size;
    m_identity = st.identity;
    m_buffer.resize(kBufferSize);
    return std::nullopt;
}

std::unique_ptr<InputFile> InputFile::sharedReader() const {
    auto reader = std::make_unique<InputFile>();
    reader->m_fd = m_fd;
    // The descriptor is only borrowed; position, buffer fill and error start afresh.
    reader->m_ownsFd = false;
    reader->m_path = m_path;
    reader->m_size = m_size;
    reader->m_identity = m_identity;
    reader->m_buffer.resize(kBufferSize);
    return reader;
}

bool InputFile::isAt(const std::string& path) const {
    os::FileIdentity there;
    return os::identifyPath(path, there) && there == m_identity;
}

ssize_t InputFile::read(void* into, size_t count) {
    auto* out = static_cast<unsigned char*>(into);
    size_t done = 0;
    while (done < count) {
        // With a buffer of 100 bytes from offset 65536, position 65600 gives 64 here and leaves 36
        // bytes to copy. After a seek backwards the value may be negative, which counts as a miss.
        int64_t inBuffer = m_position - m_bufferStart;
        if (inBuffer >= 0 && static_cast<size_t>(inBuffer) < m_bufferFill) {
            size_t n = std::min(count - done, m_bufferFill - static_cast<size_t>(inBuffer));
            std::memcpy(out + done, m_buffer.data() + inBuffer, n);
            done += n;
            m_position += static_cast<int64_t>(n);
            continue;
        }
        // Large requests go straight into the caller's memory.
        if (count - done >= kBufferSize) {
            ssize_t n = readAt(out + done, count - done, m_position);
            if (n < 0) {
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
            done += static_cast<size_t>(n);
            m_position += n;
            // readAt() has already gone on to the full count, the end or an error, so another
            // round would add nothing.
            break;
        }
        ssize_t n = readAt(m_buffer.data(), kBufferSize, m_position);
        if (n <= 0) {
            m_bufferFill = 0;
            // An error after some bytes were copied still returns those bytes; the caller learns
            // of it from error().
            if (n < 0 && done == 0) {
                return -1;
            }
            break;
        }
        m_bufferStart = m_position;
        m_bufferFill = static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int64_t InputFile::seek(int64_t offset, int whence) {
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += m_position;
    } else if (whence == SEEK_END) {
        target += m_size;
    }
    // A refused seek leaves the position as it was. A target beyond the end is accepted, and the
    // buffer stays, as it is checked against the position at the next read.
    if (target < 0) {
        return -1;
    }
    m_position = target;
    return target;
}

ssize_t InputFile::readAt(void* into, size_t count, int64_t offset) {
    // Fewer bytes than asked only at the end or on an error, which is kept for the message.
    auto* out = static_cast<unsigned char*>(into);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            os::readAt(m_fd, out + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            // A signal came before any byte was read, so the same range is asked for again.
            if (errno == EINTR) {
                continue;
            }
            if (m_error == 0) {
                m_error = errno;
            }
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace tembrel
