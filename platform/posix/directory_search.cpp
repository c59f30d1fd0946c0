/*
 * Splits the pattern at its last slash into a folder and a mask, keeps the entry names the mask
 * matches, and sorts them once the whole folder has been read.
 */
#include "platform/directory_search.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tembrel::platform {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<std::string> searchDirectory(const std::string& pattern) {
    const auto slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : pattern.substr(0, slash);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    std::vector<std::string> names;
    // The pointer closes the folder on each way out, also when adding a name throws; for a folder
    // that did not open it holds null and closes nothing.
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // No FNM_PERIOD: hidden entries match like any other.
        if (::fnmatch(mask.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
            names.emplace_back(entry->d_name);
        }
    }
    // std::string compares as unsigned bytes, so the order is the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tembrel::platform
