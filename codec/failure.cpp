/*
 * Words the reasons for failures: errno values become short phrases, and text is escaped to fit
 * one line. The disk-full phrase doubles as a flag, since writeReason returns the same constant
 * that diskFull compares with.
 */
#include "codec/failure.h"

#include <cerrno>
#include <cstring>

#include "codec/system/output_files.h"

namespace tembrel {

namespace {

const char kDiskFull[] = "disk full";

}  // namespace

bool Failure::diskFull() const {
    // Compares the whole text, so anything added to the reason makes this false.
    return reason == kDiskFull;
}

std::string oneLine(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes would be negative without the cast and get escaped as
        // control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            // High half first: byte 0x1B becomes \x1b.
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string readReason(int error) {
    return std::string("read error: ") + std::strerror(error);
}

std::string writeReason(int error) {
    if (os::meansDiskFull(error)) {
        return kDiskFull;
    }
    // Reached only if SIGPIPE does not end the process first.
    if (error == EPIPE) {
        return "the reader of the pipe went away";
    }
    if (error == EFBIG) {
        // A limit such as `ulimit -f` is the process's, not the file system's.
        return os::fileSizeLimited() ? "the file is too large for this system's limit"
                                     : "the file is too large for the output's file system";
    }
    return std::string("write error: ") + std::strerror(error);
}

}  // namespace tembrel
