#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/codec_call.h"
#include "conversion/path_style.h"

namespace tembrel {

// What a batch run reads from and writes to the main window. Every call reads the control
// anew at the moment it is made.
class BatchControls {
  public:
    virtual ~BatchControls() = default;
    virtual std::string outputFolderText() = 0;  // Edit1
    virtual int entryCount() = 0;                // ListBox1
    // Throws the list error ("List index out of bounds (N)") for a position the list lacks.
    virtual std::string entryAt(int position) = 0;            // ListBox1
    virtual bool mp3ToWavChecked() = 0;                       // RadioButton1
    virtual bool wavToMp3Checked() = 0;                       // RadioButton2
    virtual bool mp3ToMp3Checked() = 0;                       // RadioButton3
    virtual std::string qualityText() = 0;                    // ComboBox1, "" when none chosen
    virtual std::string bitrateText() = 0;                    // ComboBox2, "" when none chosen
    virtual bool deleteSourcesChecked() = 0;                  // CheckBox1
    virtual void setStatusText(const std::string& text) = 0;  // Label5
};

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
    // Result ignored by the run, as a failed deletion passes in silence.
    virtual void deleteFile(const std::string& path) = 0;
    // True when both paths exist and name the same file (device and inode), however spelt.
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    // Folder of the running executable, ending with the separator.
    virtual std::string programFolder() = 0;
    // Starts the codec and waits for it; nullopt when it could not be started. Shows nothing:
    // the run itself reports "CreateProcess failed.".
    virtual std::optional<CodecExit> runCodec(const CodecCall& call) = 0;
};

// The "Convert" action: one whole batch run over the list as the controls hold it.
// Returns when the run has ended; the list error propagates as an exception.
//
// What it does to the user's files:
// - A codec run succeeded when it exited with 0 and its output exists. A failed one shows
//   "Error: Could not convert " + entry + "!" and the run goes on; its source is kept.
// - A source is deleted (CheckBox1) only after the conversion that reads it succeeded (in the
//   two-step mode after the encode step), and never when it is its own output, by text or by
//   the same-file test.
// - The two-step mode's temporary is bak.wav, or the first free of bak1.wav, bak2.wav, ...
//   when that name is taken (or is the entry's own output name); it is removed after the
//   entry in every outcome.
// - An output that is a file this run already wrote, or the source of another entry of the
//   list as it stands after the entry's pauses, is not written: the entry is reported with
//   "Error: Output file " + path + " would overwrite another file of this batch!". Writing
//   onto the entry's own source is allowed. A run started inside a pause keeps its own record.
// - An entry whose mode changed during its pauses to one it was not prepared for (no settings
//   resolved in this run, or the two-step mode in the single-run steps) is reported as not
//   converted.
void runBatch(BatchControls& controls, BatchPlatform& platform, const PathStyle& style);

}  // namespace tembrel
