#include "conversion/folder_entries.h"

#include <unordered_set>

#include "conversion/names.h"

namespace tembrel {

std::vector<std::string> folderEntries(const std::string& folder, ConversionMode mode,
                                       const PathStyle& style, DirectorySearch& search) {
    // The join is the output folder's: a root such as "/" or "C:\" gets no second separator.
    const std::string prefix = normalisedOutputFolder(folder, style);
    // Each entry is compared with all entries listed before it; a hash set gives the same
    // outcome in linear time.
    std::unordered_set<std::string> listed;
    std::vector<std::string> entries;
    for (const std::string& name : search.search(prefix + std::string(modeInfo(mode).folderMask))) {
        std::string entry = prefix + name;
        if (listed.insert(entry).second) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace tembrel
