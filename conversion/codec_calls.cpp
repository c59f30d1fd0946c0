/*
 * Builds the CodecCall for each conversion by joining folders and names as plain text, so both
 * folders must already end with the separator. Nothing is started or checked here. The one-step
 * modes take the output name from the mode's extension, while the two-step mode links a decode and
 * an encode through a temporary file in the output folder.
 */
#include "conversion/codec_calls.h"

#include <utility>

#include "conversion/modes.h"
#include "conversion/names.h"

namespace tembrel {

namespace {

// Leaves quality, bitrate and threads at 0; the caller sets a thread count later if it wants one.
CodecCall decodeCall(const std::string& programFolder, const PathStyle& style, std::string input,
                     std::string output) {
    CodecCall call;
    call.kind = CodecKind::Decode;
    call.program = programFolder + style.codecName;
    call.input = std::move(input);
    call.output = std::move(output);
    return call;
}

CodecCall encodeCall(const std::string& programFolder, const PathStyle& style,
                     EncoderSettings settings, std::string input, std::string output) {
    // Starts from a decode for the shared fields, so the kind has to be overwritten here.
    CodecCall call = decodeCall(programFolder, style, std::move(input), std::move(output));
    call.kind = CodecKind::Encode;
    call.quality = settings.quality;
    call.bitrate = settings.bitrate;
    return call;
}

}  // namespace

CodecCall mp3ToWavCall(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, const PathStyle& style) {
    return decodeCall(programFolder, style, sourcePath,
                      outputFolder + outputNameOf(sourcePath, ConversionMode::Mp3ToWav, style));
}

CodecCall wavToMp3Call(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, EncoderSettings settings,
                       const PathStyle& style) {
    return encodeCall(programFolder, style, settings, sourcePath,
                      outputFolder + outputNameOf(sourcePath, ConversionMode::WavToMp3, style));
}

// The encode step must get the same output folder and temporary name, or it will not read what
// this step wrote.
CodecCall decodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, const PathStyle& style,
                         const std::string& temporaryName) {
    return decodeCall(programFolder, style, sourcePath, outputFolder + temporaryName);
}

CodecCall encodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, EncoderSettings settings,
                         const PathStyle& style, const std::string& temporaryName) {
    // The source gives only its name here. If the output folder is the source's own, the output
    // path is the source.
    return encodeCall(programFolder, style, settings, outputFolder + temporaryName,
                      outputFolder + fileNameOf(sourcePath, style));
}

CodecCall withPaths(const CodecCall& call, const std::string& inputPath,
                    const std::string& outputPath) {
    // Copies the call, so program, kind, settings and threads carry over.
    CodecCall moved = call;
    moved.input = inputPath;
    moved.output = outputPath;
    return moved;
}

}  // namespace tembrel
