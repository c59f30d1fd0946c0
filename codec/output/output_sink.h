#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tembrel {

// Buffered, positioned writing into an open file, for libsndfile's virtual I/O and for the MP3
// stream. A full buffer is written by a thread of its own while the codec fills the other, so
// that copying into the page cache overlaps with decoding. It remembers the first write error
// (a full disk, say), since the libraries only tell that a write came up short.
class OutputSink {
  public:
    explicit OutputSink(int fd);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    bool write(const void* data, size_t count);
    // False for a pipe, FIFO or device: it takes what is written in order, and writeAt(),
    // readAt() and going back fail there.
    bool seekable() const { return m_seekable; }
    // Writes at an absolute offset; the position stays where it was.
    bool writeAt(const void* data, size_t count, int64_t offset);
    ssize_t readAt(void* into, size_t count, int64_t offset);
    int64_t seek(int64_t offset, int whence);
    int64_t position() const { return m_position; }
    int64_t length() const;
    // Everything written so far has reached the file (not yet the disk).
    bool flush();
    // The first errno of a failed write, 0 if none.
    int error() const { return m_error.load(); }

  private:
    // Hands the filled buffer to the writer thread.
    void submit();
    void waitIdle();
    void writerLoop();
    bool writeOut(const unsigned char* data, size_t count, int64_t offset);

    int m_fd;
    bool m_seekable;
    std::atomic<int> m_error{0};
    int64_t m_position = 0;
    int64_t m_length = 0;  // of what has been handed on to the file
    // Write-back to disk started up to here. writeOut() moves it, on the writer thread, or on the
    // caller's thread in writeAt() only after flush() has left the writer thread idle, so the
    // two never touch it at once.
    int64_t m_writtenBack = 0;

    std::vector<unsigned char> m_buffer;
    int64_t m_bufferStart = 0;
    size_t m_bufferFill = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<unsigned char> m_pending;  // owned by the writer thread while m_busy
    int64_t m_pendingOffset = 0;
    size_t m_pendingSize = 0;
    bool m_busy = false;
    bool m_stop = false;
    // Started in the constructor's initialiser list, and so last: the thread uses every member
    // above from its first instruction on.
    std::thread m_writer;
};

}  // namespace tembrel
