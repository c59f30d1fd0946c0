#include "codec/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tembrel {

namespace {
constexpr size_t kBufferSize = 256 * 1024;
// The output is flushed to disk before it is renamed into place. Starting the write-back of
// each few megabytes as they are written lets the disk work while the codec does, so that the
// final flush waits only for the last of them.
constexpr int64_t kWriteBackStep = 8 * 1024 * 1024;
}  // namespace

OutputSink::OutputSink(int fd) : m_fd(fd), m_buffer(kBufferSize) {}

bool OutputSink::write(const void* data, size_t count) {
    if (m_error != 0) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool appends =
        m_bufferFill > 0 && m_position == m_bufferStart + static_cast<int64_t>(m_bufferFill);
    if (!appends || m_bufferFill + count > m_buffer.size()) {
        if (!flush()) {
            return false;
        }
        if (count >= m_buffer.size()) {
            if (!writeOut(bytes, count, m_position)) {
                return false;
            }
            m_position += static_cast<int64_t>(count);
            return true;
        }
        m_bufferStart = m_position;
    }
    std::memcpy(m_buffer.data() + m_bufferFill, bytes, count);
    m_bufferFill += count;
    m_position += static_cast<int64_t>(count);
    return true;
}

bool OutputSink::writeAt(const void* data, size_t count, int64_t offset) {
    return m_error == 0 && flush() &&
           writeOut(static_cast<const unsigned char*>(data), count, offset);
}

ssize_t OutputSink::readAt(void* into, size_t count, int64_t offset) {
    if (!flush()) {
        return -1;
    }
    ssize_t n;
    do {
        n = ::pread(m_fd, into, count, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

int64_t OutputSink::seek(int64_t offset, int whence) {
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += m_position;
    } else if (whence == SEEK_END) {
        target += length();
    }
    if (target < 0) {
        return -1;
    }
    m_position = target;
    return target;
}

int64_t OutputSink::length() const {
    return std::max(m_length, m_bufferStart + static_cast<int64_t>(m_bufferFill));
}

bool OutputSink::flush() {
    if (m_error != 0) {
        return false;
    }
    if (m_bufferFill == 0) {
        return true;
    }
    size_t fill = m_bufferFill;
    m_bufferFill = 0;
    return writeOut(m_buffer.data(), fill, m_bufferStart);
}

bool OutputSink::writeOut(const unsigned char* data, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(m_fd, data + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_error = errno;
            return false;
        }
        if (n == 0) {
            m_error = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_length = std::max(m_length, offset + static_cast<int64_t>(count));
    if (m_length - m_writtenBack >= kWriteBackStep) {
        // Only a hint: an error here shows again, and is handled, at the final fsync.
        ::sync_file_range(m_fd, m_writtenBack, m_length - m_writtenBack, SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_length;
    }
    return true;
}

}  // namespace tembrel
