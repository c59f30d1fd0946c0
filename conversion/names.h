#pragma once

#include <string>
#include <string_view>

#include "conversion/modes.h"
#include "conversion/path_style.h"

namespace tembrel {

// What follows the path's last separator; the whole path when it has none.
std::string fileNameOf(std::string_view path, const PathStyle& style);

// Everything from the name's last dot on becomes `extension`; without a dot it is appended.
std::string replaceExtension(std::string_view fileName, std::string_view extension);

// The file name that a source gets in the output folder.
std::string outputNameOf(std::string_view sourcePath, ConversionMode mode, const PathStyle& style);

// The output folder text with one separator appended unless its last byte is one.
std::string normalisedOutputFolder(std::string_view text, const PathStyle& style);

}  // namespace tembrel
