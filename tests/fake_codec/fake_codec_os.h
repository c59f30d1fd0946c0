#pragma once

// What the fake codec needs of the operating system, one file per system
// (fake_codec_posix.cpp, fake_codec_win32.cpp). Paths and arguments are UTF-8.

#include <string>
#include <vector>

namespace fake_codec {

// The arguments after the program name, exactly as the caller passed them.
std::vector<std::string> arguments(int argc, char** argv);

std::string environment(const char* name);

// Appends with one write, so that each call stays on a line of its own.
void appendToFile(const std::string& path, const std::string& text);

bool readFile(const std::string& path, std::string& content);
bool writeFile(const std::string& path, const std::string& content);
// Replaces `to` if it exists.
bool replaceFile(const std::string& from, const std::string& to);
void removeFile(const std::string& path);

// What follows the path's last separator.
std::string baseName(const std::string& path);
// Shell-style wildcard match, letter case counting.
bool wildcardMatch(const std::string& pattern, const std::string& name);

int processId();
void sleepMilliseconds(int ms);
std::string currentFolder();
// The descriptors (POSIX) or inherited handles (Windows) this process holds, one a line.
std::string openDescriptors();

// Ends the process abnormally: "crash" as a failed assertion would, "kill" as an outside
// kill would (on POSIX by SIGABRT and SIGKILL).
[[noreturn]] void crash();
[[noreturn]] void kill();

}  // namespace fake_codec
