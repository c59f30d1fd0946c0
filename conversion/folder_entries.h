#pragma once

#include <string>
#include <vector>

#include "conversion/modes.h"
#include "conversion/path_style.h"
#include "conversion/ports.h"

namespace tembrel {

// The entries "<Add Folder" lists for the chosen folder text in a mode: the folder, one
// separator unless its last byte already is one, and each name the search finds for the
// mode's mask, in the search's order, each distinct entry once.
std::vector<std::string> folderEntries(const std::string& folder, ConversionMode mode,
                                       const PathStyle& style, DirectorySearch& search);

}  // namespace tembrel
