/*
 * Turns one CodecCall into either an argument vector, which leaves out the program, or a command
 * line, which begins with it. Both put the input before the output and must agree on the flags.
 */
#include "conversion/codec_call.h"

namespace tembrel {

std::vector<std::string> codecArguments(const CodecCall& call) {
    if (call.kind == CodecKind::Decode) {
        return {"--decode", call.input, call.output};
    }
    // The thread count appears in neither form.
    return {"-q",       std::to_string(call.quality),
            "-b",       std::to_string(call.bitrate),
            call.input, call.output};
}

std::string codecCommandLine(const CodecCall& call) {
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::string line = quoted(call.program);
    if (call.kind == CodecKind::Decode) {
        line += " --decode";
    } else {
        line += " -q " + std::to_string(call.quality) + " -b " + std::to_string(call.bitrate);
    }
    return line + ' ' + quoted(call.input) + ' ' + quoted(call.output);
}

}  // namespace tembrel
