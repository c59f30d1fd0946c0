#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/failure.h"
#include "codec/system/input_files.h"

namespace tembrel {

// A regular input file read through one fixed buffer, so that libraries asking for a few bytes
// at a time do not cost a system call each. It remembers the first read error, which the
// libraries would otherwise report as a plain end of file or a format error.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file at path; the failure names the path.
    Outcome open(const std::string& path);
    // Takes over an open descriptor (fuzzing feeds memory files this way).
    Outcome adopt(int fd, const std::string& name);
    // Another reader of this open file, for another thread: a position, a buffer and an error
    // of its own, over the same descriptor (read only with positioned reads), which it does
    // not close. It must not outlive this one.
    std::unique_ptr<InputFile> sharedReader() const;

    const std::string& path() const { return m_path; }
    int64_t size() const { return m_size; }
    // Whether the path names this very file (through a link, or a hard link, too).
    bool isAt(const std::string& path) const;
    int64_t position() const { return m_position; }
    // The first errno of a failed read or seek, 0 if none.
    int error() const { return m_error; }

    // Reads up to count bytes at the current position; 0 at the end, -1 on error.
    ssize_t read(void* into, size_t count);
    // Moves the position; returns it, or -1 for a position before the start.
    int64_t seek(int64_t offset, int whence);
    // Reads at an absolute offset without moving the position; short only at the end.
    ssize_t readAt(void* into, size_t count, int64_t offset);

  private:
    int m_fd = -1;
    bool m_ownsFd = true;
    std::string m_path;
    int64_t m_size = 0;
    os::FileIdentity m_identity;
    int64_t m_position = 0;
    int m_error = 0;
    std::vector<unsigned char> m_buffer;
    int64_t m_bufferStart = 0;  // file offset of m_buffer[0]
    size_t m_bufferFill = 0;
};

}  // namespace tembrel
