#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tembrel::testing {

// Undoes the fake codec's log escapes: one line per call, arguments split at tabs.
inline std::vector<std::vector<std::string>> readLog(const std::string& path) {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(test::readBytes(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> args(1);  // the first argument, filled below
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                args.emplace_back();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                const char c = line[++i];
                args.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            } else {
                args.back() += line[i];
            }
        }
        calls.push_back(args);
    }
    return calls;
}

}  // namespace tembrel::testing
