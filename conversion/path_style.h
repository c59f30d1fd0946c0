#pragma once

#include <functional>
#include <string>

namespace tembrel {

// How paths are spelt on the platform the window runs on.
struct PathStyle {
    char separator = '/';
    // Windows also ends a folder part at a colon ("C:song.mp3").
    bool colonSeparates = false;
    // The codec's file name in the program folder.
    std::string codecName = "codec";
    // In a double-byte code page the byte after a lead byte is never a separator.
    std::function<bool(unsigned char)> isLeadByte;

    static PathStyle posix();
    static PathStyle windows(std::function<bool(unsigned char)> isLeadByte = {});
};

}  // namespace tembrel
