#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/codec_call.h"
#include "conversion/list_error.h"

namespace tembrel {

// What a batch run reads from and writes to the main window. Every call reads the control
// anew at the moment it is made.
class BatchControls {
  public:
    virtual ~BatchControls() = default;
    virtual std::string outputFolderText() = 0;  // the output folder field
    virtual int entryCount() = 0;                // the input list
    // Throws ListIndexError ("List index out of bounds (N)") for a position the list lacks.
    virtual std::string entryAt(int position) = 0;  // the input list
    virtual bool mp3ToWavChecked() = 0;             // the mode buttons
    virtual bool wavToMp3Checked() = 0;
    virtual bool mp3ToMp3Checked() = 0;
    virtual std::string qualityText() = 0;    // the quality list, "" when none chosen
    virtual std::string bitrateText() = 0;    // the bitrate list, "" when none chosen
    virtual bool deleteSourcesChecked() = 0;  // "Delete source files after converting"
    virtual void setStatusText(const std::string& text) = 0;  // the status line
};

class AheadPlatform;  // conversion/ahead/ahead_platform.h

// Everything else a batch run needs: the message box, the event pump, the clock, files and
// the codec process.
class BatchPlatform {
  public:
    virtual ~BatchPlatform() = default;
    // Modal message box; returns when the user has pressed OK (at once once an end was asked).
    virtual void showMessage(const std::string& text) = 0;
    // Dispatches every pending window event; handlers may run from inside it.
    virtual void processMessages() = 0;
    // Blocks until a window event is pending or timeoutMs has passed, whichever comes first.
    virtual void waitForEvent(std::uint32_t timeoutMs) = 0;
    // Wrapping millisecond counter.
    virtual std::uint32_t tickCount() = 0;
    // True when the path names an existing file that is not a folder.
    virtual bool fileExists(const std::string& path) = 0;
    // False only when no directory entry of that name exists at all (no file, folder or link,
    // not even a dangling one): the test for a name the run may take for its own file.
    virtual bool nameTaken(const std::string& path) = 0;
    // Result ignored by the run, as a failed deletion passes in silence.
    virtual void deleteFile(const std::string& path) = 0;
    // True when both paths exist and name the same file (device and inode), however spelt.
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    // Folder of the running executable, ending with the separator; empty when it is unknown.
    virtual std::string programFolder() = 0;
    // Starts the codec and waits for it; nullopt when it could not be started. Shows nothing:
    // the run itself reports "CreateProcess failed.".
    virtual std::optional<CodecExit> runCodec(const CodecCall& call) = 0;
    // What working ahead needs; null: every codec run is started when the run reaches it.
    virtual AheadPlatform* workAhead() { return nullptr; }
};

// Where "<Add Folder" finds its files: the names in one folder that match a mask.
class DirectorySearch {
  public:
    virtual ~DirectorySearch() = default;
    // pattern: folder, separator, mask ("/music/*.mp3"). Names, not paths, in byte order;
    // the mask matches without regard to case; an unreadable or missing folder gives none.
    virtual std::vector<std::string> search(const std::string& pattern) = 0;
};

}  // namespace tembrel
