#pragma once

#include <string>

#include "codec/failure.h"

namespace tembrel {

// The output is written into a new temporary file in the output's own folder (unnamed where
// the file system allows, so that not even SIGKILL leaves it behind) and renamed over the
// output path only once it is complete and on disk. Until then the output path keeps
// whatever it held, so a failed run, or one that converts a file onto its own path, loses
// nothing. The temporary file is removed on every way out short of commit(), signals included.
class AtomicOutput {
  public:
    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Checks the output path and creates the temporary file beside it.
    Outcome create(const std::string& outputPath);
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
    Outcome nameUnnamedFile();

    std::string m_outputPath;
    std::string m_folder;
    std::string m_tempPath;
    int m_fd = -1;
};

}  // namespace tembrel
