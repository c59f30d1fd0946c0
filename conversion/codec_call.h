#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/codec_exit.h"

namespace tembrel {

enum class CodecKind { Decode, Encode };

// One codec run, as a job with fields. The argument vector (POSIX) and the command-line text
// (Windows) are made from it only where a process starts (codecArguments, codecCommandLine).
struct CodecCall {
    CodecKind kind = CodecKind::Decode;
    std::string program;  // full path of the codec
    std::string input;
    std::string output;  // the file this run is to write
    // The encoder's settings; a decode has none.
    std::int32_t quality = 0;
    std::int32_t bitrate = 0;
    // Encoder threads, passed in the codec's environment only (TEMBREL_CODEC_THREADS), so that
    // the command line stays as it is; the output does not depend on it.
    int threads = 0;  // 0: the codec chooses
    // The place in the list of the entry it converts: where the window's codecs share one pool
    // of threads, the lower place is served first, so the entry the run waits for goes first.
    int place = 0;
};

// The arguments after the program: "--decode IN OUT" or "-q Q -b B IN OUT", each value whole.
std::vector<std::string> codecArguments(const CodecCall& call);

// The Windows command line: "\"{PROG}codec.exe\" --decode \"{SRC}\" \"{OUT}\"", the program and
// the paths between double quotes, joined by single blanks, nothing escaped.
std::string codecCommandLine(const CodecCall& call);

// How a started codec ended.
struct CodecExit {
    bool signalled = false;  // killed by a signal (code is then the signal number)
    int code = 0;            // exit status
    bool exitedWithZero() const { return !signalled && code == kCodecExitConverted; }
    bool diskFull() const { return !signalled && code == kCodecExitDiskFull; }
};

}  // namespace tembrel
