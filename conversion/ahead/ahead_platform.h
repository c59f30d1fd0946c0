#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/ahead/codec_budget.h"
#include "conversion/codec_call.h"

namespace tembrel {

// What a file is at a moment: a source counts as unchanged while all five stay the same. The
// change time moves with every write, even one whose modification time was put back.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Codec runs that go on in the background while the run pauses, and the file operations that
// bring their results in. Every file it names is the run's own.
class AheadPlatform {
  public:
    using Job = std::uint64_t;
    virtual ~AheadPlatform() = default;
    // The encoder threads that the window's codec runs in the background may hold at once: one
    // per core the window may run on, at least one.
    virtual CodecBudget& codecBudget() = 0;
    // Starts the codec without waiting for it; nullopt when it could not be started.
    virtual std::optional<Job> startCodec(const CodecCall& call) = 0;
    // How it ended, once it has; nullopt while it runs. Never blocks.
    virtual std::optional<CodecExit> pollCodec(Job job) = 0;
    // Blocks until it has ended, dispatching nothing.
    virtual CodecExit waitCodec(Job job) = 0;
    // Ends it at once and waits for it to be gone.
    virtual void stopCodec(Job job) = 0;
    virtual std::optional<FileStamp> stamp(const std::string& path) = 0;
    // The first bytes of a file, up to `bytes`; empty when it cannot be read.
    virtual std::string readHead(const std::string& path, std::size_t bytes) = 0;
    // A new empty file of the run's own in the folder: hidden, with a unique part, created
    // only if no entry of that name exists. Its path, or nullopt.
    virtual std::optional<std::string> createTemporary(const std::string& folder) = 0;
    // Removes the temporaries of that kind whose owner (another process, perhaps of an earlier
    // boot) is gone, and nothing else of the folder.
    virtual void removeStaleTemporaries(const std::string& folder) = 0;
    // Gives `from` the name `to` in the same folder unless something already stands at `to`.
    virtual bool renameNoReplace(const std::string& from, const std::string& to) = 0;
    // Gives the file the current time as its modification time.
    virtual void touch(const std::string& path) = 0;
    // Bytes the folder's file system still has for this user; nullopt when unknown.
    virtual std::optional<std::uint64_t> freeSpace(const std::string& folder) = 0;
};

}  // namespace tembrel
