#pragma once

#include <string>
#include <vector>

namespace tembrel {

// One codec run, in the two forms the platforms need: an argument vector to spawn (POSIX)
// and the single command-line text (Windows), both built from the same values.
struct CodecCall {
    std::string program;                 // full path of the codec
    std::vector<std::string> arguments;  // without the program itself
    std::string commandLine;             // "\"{PROG}codec.exe\" --decode \"{SRC}\" \"{OUT}\""
    std::string outputPath;              // the file this run is to write
    // Encoder threads, passed in the codec's environment only (TEMBREL_CODEC_THREADS), so that
    // the command line stays as it is; the output does not depend on it.
    int threads = 0;  // 0: the codec chooses
};

// How a started codec ended.
struct CodecExit {
    bool signalled = false;  // killed by a signal (code is then the signal number)
    int code = 0;            // exit status
    bool exitedWithZero() const { return !signalled && code == 0; }
};

}  // namespace tembrel
