/*
 * Collects writes in one buffer while a second thread writes the previously filled one to the
 * file; the two are swapped at each handover, so at most one block is outstanding. Calls that need
 * the file itself up to date first hand over the partial buffer and wait for the writer to go
 * idle. Position, length and fill level are kept without a lock, so one thread at a time may call
 * in. The first error sticks, and later blocks are then dropped.
 */
#include "codec/output/output_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec/system/system_calls.h"

namespace tembrel {

namespace {
constexpr size_t kBufferSize = 256 * 1024;
// The output is flushed to disk before it is renamed into place. Starting the write-back of
// each few megabytes as they are written lets the disk work while the codec does, so that the
// final flush waits only for the last of them.
constexpr int64_t kWriteBackStep = 8 * 1024 * 1024;
}  // namespace

OutputSink::OutputSink(int fd)
    : m_fd(fd),
      m_seekable(os::isSeekable(fd)),
      m_buffer(kBufferSize),
      m_pending(kBufferSize),
      m_writer([this] { writerLoop(); }) {}

// A block already handed over is still written, but bytes left in m_buffer are not, so flush() has
// to come first.
OutputSink::~OutputSink() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

bool OutputSink::write(const void* data, size_t count) {
    if (error() != 0) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // With m_bufferStart 1000 and 200 bytes held, only position 1200 appends; after a seek to 0
    // the held bytes are submitted and a new run starts at 0.
    bool appends =
        m_bufferFill > 0 && m_position == m_bufferStart + static_cast<int64_t>(m_bufferFill);
    if (!appends) {
        submit();
        m_bufferStart = m_position;
    }
    while (count > 0) {
        size_t n = std::min(count, m_buffer.size() - m_bufferFill);
        std::memcpy(m_buffer.data() + m_bufferFill, bytes, n);
        m_bufferFill += n;
        m_position += static_cast<int64_t>(n);
        bytes += n;
        count -= n;
        if (m_bufferFill == m_buffer.size()) {
            submit();
            m_bufferStart = m_position;
        }
    }
    // True does not mean the bytes are in the file: a failure on the writer thread shows in a
    // later call or in flush().
    return error() == 0;
}

void OutputSink::submit() {
    if (m_bufferFill == 0) {
        return;
    }
    // Until the writer is idle m_pending is still being read; waiting also keeps overlapping
    // writes in call order.
    waitIdle();
    m_length = std::max(m_length, m_bufferStart + static_cast<int64_t>(m_bufferFill));
    {
        std::lock_guard lock(m_mutex);
        m_pending.swap(m_buffer);
        m_pendingOffset = m_bufferStart;
        m_pendingSize = m_bufferFill;
        m_busy = true;
    }
    m_wake.notify_all();
    m_bufferFill = 0;
}

void OutputSink::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_busy; });
}

void OutputSink::writerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_busy || m_stop; });
        if (m_busy) {
            lock.unlock();
            // After an error the block is skipped, yet m_busy must still be cleared or waitIdle()
            // would never return.
            if (error() == 0) {
                writeOut(m_pending.data(), m_pendingSize, m_pendingOffset);
            }
            lock.lock();
            m_busy = false;
            m_wake.notify_all();
        } else if (m_stop) {
            return;
        }
    }
}

bool OutputSink::writeAt(const void* data, size_t count, int64_t offset) {
    // Buffered bytes go first, or they could later overwrite this data.
    if (!flush()) {
        return false;
    }
    if (!m_seekable) {
        int expected = 0;
        m_error.compare_exchange_strong(expected, ESPIPE);
        return false;
    }
    m_length = std::max(m_length, offset + static_cast<int64_t>(count));
    return writeOut(static_cast<const unsigned char*>(data), count, offset);
}

ssize_t OutputSink::readAt(void* into, size_t count, int64_t offset) {
    if (!flush()) {
        return -1;
    }
    if (!m_seekable) {
        errno = ESPIPE;
        return -1;
    }
    ssize_t n;
    do {
        n = os::readAt(m_fd, into, count, offset);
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
    submit();
    // Needed even when submit() had nothing to hand over, as an earlier block may still be being
    // written.
    waitIdle();
    return error() == 0;
}

bool OutputSink::writeOut(const unsigned char* data, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        // A stream takes the bytes in the order written, which is the order of the offsets.
        ssize_t n = m_seekable ? os::writeAt(m_fd, data + done, count - done,
                                             offset + static_cast<int64_t>(done))
                               : os::writeNext(m_fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int expected = 0;
            m_error.compare_exchange_strong(expected, errno);
            return false;
        }
        // No progress counts as a full disk; retrying could loop forever.
        if (n == 0) {
            int expected = 0;
            m_error.compare_exchange_strong(expected, ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    int64_t end = offset + static_cast<int64_t>(count);
    // Sequential 256 KiB blocks trigger this at every 32nd; a write ending behind m_writtenBack
    // gives a negative difference and starts nothing.
    if (m_seekable && end - m_writtenBack >= kWriteBackStep) {
        // Only a hint: an error here shows again, and is handled, at the final fsync.
        os::startWriteBack(m_fd, m_writtenBack, end - m_writtenBack);
        m_writtenBack = end;
    }
    return true;
}

}  // namespace tembrel
