/*
 * Turns the argument vector into a Command by matching a few fixed shapes, each with an exact
 * argument count, so a missing or extra argument fails the whole parse. An optional thread count
 * is peeled off the front and the remainder parsed by the same function. Every failure is the same
 * empty optional, with no reason given.
 */
#include "codec/command_line.h"

#include <charconv>
#include <cstring>

namespace tembrel {

namespace {

constexpr int kMaxThreads = 1024;

// The whole text must be one decimal number within low..high: "12x", " 5", "+5", an empty string
// and a value too large for int all give an empty result.
std::optional<int> parseInt(const char* text, int low, int high) {
    const char* end = text + std::strlen(text);
    int value = 0;
    auto [rest, error] = std::from_chars(text, end, value);
    if (error != std::errc() || rest != end || text == end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Command> parseCommandLine(int argc, const char* const* argv) {
    Command command;
    if (argc >= 3 && (std::strcmp(argv[1], "--threads") == 0 || std::strcmp(argv[1], "-t") == 0)) {
        auto threads = parseInt(argv[2], 1, kMaxThreads);
        if (!threads) {
            return std::nullopt;
        }
        // Shifting by two leaves the number where the program name stood: `codec -t 4 --decode a
        // b` (argc 6) becomes `4 --decode a b` (argc 4).
        auto rest = parseCommandLine(argc - 2, argv + 2);
        // A nonzero count here means the option was given twice, since parseInt accepts none below
        // 1.
        if (!rest || rest->kind == Command::Kind::Help || rest->threads != 0) {
            return std::nullopt;
        }
        rest->threads = *threads;
        return rest;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        command.kind = Command::Kind::Help;
        return command;
    }
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
        command.kind = Command::Kind::Decode;
        command.input = argv[2];
        command.output = argv[3];
    } else if (argc == 7 && std::strcmp(argv[1], "-q") == 0 && std::strcmp(argv[3], "-b") == 0) {
        auto quality = parseInt(argv[2], 0, 9);
        auto bitrate = parseInt(argv[4], 8, 320);
        if (!quality || !bitrate) {
            return std::nullopt;
        }
        command.kind = Command::Kind::Encode;
        command.quality = *quality;
        command.bitrate = *bitrate;
        command.input = argv[5];
        command.output = argv[6];
    } else {
        return std::nullopt;
    }
    // An empty argument still counts in argc, so it is caught here.
    if (command.input.empty() || command.output.empty()) {
        return std::nullopt;
    }
    return command;
}

// The ranges in this text are written out by hand and must follow kMaxThreads and the parseInt
// bounds above.
const char* usageText() {
    return "usage: codec --decode IN OUT\n"
           "       codec -q Q -b B IN OUT\n"
           "       codec --help\n"
           "\n"
           "  --decode IN OUT   decode the MP3 file IN into the 16-bit PCM WAV file OUT\n"
           "  -q Q -b B IN OUT  encode the WAV file IN into the MP3 file OUT at a constant\n"
           "                    bitrate of B kbit/s (8..320) with quality Q (0 best and\n"
           "                    slowest .. 9 fastest)\n"
           "  --threads N, -t N before the others: encode a long input with N threads\n"
           "                    (1..1024; the output is the same for any N); without it,\n"
           "                    TEMBREL_CODEC_THREADS, else one per core the codec may use\n"
           "  --help            print this text\n"
           "\n"
           "Exit status: 0 converted, 1 conversion failed, 3 the disk of OUT is full (OUT is\n"
           "left as it was after either), 2 usage error.\n"
           "OUT is written to a new file in its folder that replaces it only once complete.\n"
           "Warnings (codec: IN: warning: ...) tell of damaged, cut or changed input; exit stays "
           "0.\n";
}

}  // namespace tembrel
