#include "conversion/names.h"

namespace tembrel {

namespace {

// Index of the last separator, or npos. Scans from the front because in a double-byte code
// page only a lead byte tells that the byte after it is no character of its own.
std::size_t lastSeparator(std::string_view path, const PathStyle& style) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (style.isLeadByte && style.isLeadByte(byte) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == style.separator || (style.colonSeparates && path[i] == ':')) {
            last = i;
        }
    }
    return last;
}

}  // namespace

std::string fileNameOf(std::string_view path, const PathStyle& style) {
    const std::size_t last = lastSeparator(path, style);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string replaceExtension(std::string_view fileName, std::string_view extension) {
    const std::size_t dot = fileName.rfind('.');
    std::string result(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    result += extension;
    return result;
}

std::string outputNameOf(std::string_view sourcePath, ConversionMode mode, const PathStyle& style) {
    const std::string name = fileNameOf(sourcePath, style);
    const std::string_view extension = modeInfo(mode).outputExtension;
    return extension.empty() ? name : replaceExtension(name, extension);
}

std::string normalisedOutputFolder(std::string_view text, const PathStyle& style) {
    std::string folder(text);
    if (folder.empty() || folder.back() != style.separator) {
        folder += style.separator;
    }
    return folder;
}

}  // namespace tembrel
