#pragma once

#include <string>

#include "codec/failure.h"
#include "codec/system/output_files.h"

namespace tembrel {

// The output is written into a new temporary file in the output's own folder (unnamed where
// the file system allows, so that not even SIGKILL leaves it behind) and renamed over the
// output path only once it is complete and on disk. Until then the output path keeps
// whatever it held, so a failed run, or one that converts a file onto its own path, loses
// nothing. The temporary file is removed on every way out short of commit(), signals included.
//
// What stands at the output path keeps its nature: a symbolic link stays a link and its
// target is replaced, in the target's folder; a replaced file keeps its permission bits (and
// owner and group where the process may set them, its access control list and user
// attributes); a device, FIFO or pipe is never replaced but written into as the output is made,
// with nothing staged on disk (a failure leaves what was written so far there).
class AtomicOutput {
  public:
    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Checks the output path and creates the temporary file beside it.
    Outcome create(const std::string& outputPath);
    // Seekable and readable, but for a device, FIFO or pipe, which takes the output as a stream.
    int fd() const { return m_fd; }
    // Flushes the temporary file to disk and renames it over the output path.
    Outcome commit();
    // Removes the temporary file, leaving the output path as it was.
    void discard();

    // Removes the temporary file of the running conversion when the process is told to end.
    static void removeOnSignals();
    // The same from a signal handler of another kind: async-signal-safe.
    static void removeFromSignalHandler();

  private:
    Outcome followLinks();
    Outcome createTemporary();
    Outcome createNamedTemporary();
    Outcome nameUnnamedFile();
    Outcome writeIntoDevice();
    std::string temporaryName(int attempt) const;
    std::string temporaryReason(int error) const;
    void removeStaleTemporaries() const;
    Failure failure(const std::string& reason) const { return {m_outputPath, reason}; }

    std::string m_outputPath;  // as given, for messages
    std::string m_target;      // the final target of a link, else the output path
    std::string m_folder;      // the target's
    os::Entry m_existing;      // what stands at the target
    std::string m_tempPath;
    int m_fd = -1;
    int m_deviceFd = -1;  // m_fd, when it is a device, FIFO or pipe
};

}  // namespace tembrel
