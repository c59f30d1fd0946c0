#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace tembrel {

// Buffered, positioned writing into an open file, for libsndfile's virtual I/O and for the MP3
// stream. It remembers the first write error (a full disk, say), since the libraries only tell
// that a write came up short.
class OutputSink {
  public:
    explicit OutputSink(int fd);
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    bool write(const void* data, size_t count);
    // Writes at an absolute offset; the position stays where it was.
    bool writeAt(const void* data, size_t count, int64_t offset);
    ssize_t readAt(void* into, size_t count, int64_t offset);
    int64_t seek(int64_t offset, int whence);
    int64_t position() const { return m_position; }
    int64_t length() const;
    bool flush();
    // The first errno of a failed write, 0 if none.
    int error() const { return m_error; }

  private:
    bool writeOut(const unsigned char* data, size_t count, int64_t offset);

    int m_fd;
    int m_error = 0;
    int64_t m_position = 0;
    int64_t m_length = 0;       // of what has reached the file
    int64_t m_writtenBack = 0;  // write-back to disk started up to here
    std::vector<unsigned char> m_buffer;
    int64_t m_bufferStart = 0;
    size_t m_bufferFill = 0;
};

}  // namespace tembrel
