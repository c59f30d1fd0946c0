#pragma once

#include <cstdint>
#include <string>

#include "conversion/codec_call.h"
#include "conversion/path_style.h"

namespace tembrel {

struct EncoderSettings {
    std::int32_t quality = 0;
    std::int32_t bitrate = 0;
    friend bool operator==(const EncoderSettings&, const EncoderSettings&) = default;
};

// The temporary file's name in the output folder, when that name is free.
inline constexpr const char* kTemporaryName = "bak.wav";

// The four codec calls. `programFolder` and `outputFolder` end with the separator.

// "{PROG}codec" --decode "{SRC}" "{OUT}{WAVNAME}"
CodecCall mp3ToWavCall(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, const PathStyle& style);

// "{PROG}codec" -q {Q} -b {B} "{SRC}" "{OUT}{MP3NAME}"
CodecCall wavToMp3Call(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, EncoderSettings settings,
                       const PathStyle& style);

// "{PROG}codec" --decode "{SRC}" "{OUT}bak.wav"
CodecCall decodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, const PathStyle& style,
                         const std::string& temporaryName = kTemporaryName);

// "{PROG}codec" -q {Q} -b {B} "{OUT}bak.wav" "{OUT}{NAME}"
CodecCall encodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, EncoderSettings settings,
                         const PathStyle& style, const std::string& temporaryName = kTemporaryName);

// The same call reading `inputPath` and writing `outputPath`.
CodecCall withPaths(const CodecCall& call, const std::string& inputPath,
                    const std::string& outputPath);

}  // namespace tembrel
