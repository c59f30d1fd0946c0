#include "conversion/codec_calls.h"

#include <initializer_list>

#include "conversion/modes.h"
#include "conversion/names.h"

namespace tembrel {

namespace {

struct Argument {
    std::string text;
    bool quoted;  // paths stand between double quotes in the command-line text
};

// Both forms come from the same values: the argument vector takes each value as it is, the
// command-line text joins them with single blanks, nothing escaped.
CodecCall makeCall(const std::string& programFolder, const PathStyle& style,
                   std::initializer_list<Argument> arguments) {
    CodecCall call;
    call.program = programFolder + style.codecName;
    call.commandLine = "\"" + call.program + "\"";
    for (const Argument& argument : arguments) {
        call.arguments.push_back(argument.text);
        call.commandLine += ' ';
        call.commandLine += argument.quoted ? "\"" + argument.text + "\"" : argument.text;
    }
    call.outputPath = call.arguments.back();
    return call;
}

Argument flag(std::string text) {
    return {std::move(text), false};
}

Argument path(std::string text) {
    return {std::move(text), true};
}

}  // namespace

CodecCall mp3ToWavCall(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, const PathStyle& style) {
    return makeCall(
        programFolder, style,
        {flag("--decode"), path(sourcePath),
         path(outputFolder + outputNameOf(sourcePath, ConversionMode::Mp3ToWav, style))});
}

CodecCall wavToMp3Call(const std::string& programFolder, const std::string& sourcePath,
                       const std::string& outputFolder, EncoderSettings settings,
                       const PathStyle& style) {
    return makeCall(
        programFolder, style,
        {flag("-q"), flag(std::to_string(settings.quality)), flag("-b"),
         flag(std::to_string(settings.bitrate)), path(sourcePath),
         path(outputFolder + outputNameOf(sourcePath, ConversionMode::WavToMp3, style))});
}

CodecCall decodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, const PathStyle& style,
                         const std::string& temporaryName) {
    return makeCall(programFolder, style,
                    {flag("--decode"), path(sourcePath), path(outputFolder + temporaryName)});
}

CodecCall encodeStepCall(const std::string& programFolder, const std::string& sourcePath,
                         const std::string& outputFolder, EncoderSettings settings,
                         const PathStyle& style, const std::string& temporaryName) {
    return makeCall(programFolder, style,
                    {flag("-q"), flag(std::to_string(settings.quality)), flag("-b"),
                     flag(std::to_string(settings.bitrate)), path(outputFolder + temporaryName),
                     path(outputFolder + fileNameOf(sourcePath, style))});
}

CodecCall withPaths(const CodecCall& call, const std::string& inputPath,
                    const std::string& outputPath) {
    CodecCall moved;
    moved.program = call.program;
    moved.commandLine = "\"" + call.program + "\"";
    const std::size_t flags = call.arguments.size() - 2;
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        const std::string& text =
            i < flags ? call.arguments[i] : (i == flags ? inputPath : outputPath);
        moved.arguments.push_back(text);
        moved.commandLine += ' ';
        moved.commandLine += i < flags ? text : "\"" + text + "\"";
    }
    moved.outputPath = outputPath;
    return moved;
}

}  // namespace tembrel
