/*
 * Builds and parses the two text lines that open a pool connection. The builders append the
 * newline, while the parsers expect it gone; a parser matches the prefix and hands the rest to one
 * strict number reader.
 */
#include "common/thread_pool_protocol.h"

#include <charconv>

namespace tembrel::pool {
namespace {

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first odd character, so "12x" fails for not reaching the end, and a
    // number too large for the type arrives as an error.
    if (text.empty() || error != std::errc() || rest != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string helloLine(uint64_t client) {
    return std::string(kHello) + std::to_string(client) + '\n';
}

std::string replyLine(int tokens) {
    return std::string(kReply) + std::to_string(tokens) + '\n';
}

std::optional<uint64_t> parseClient(std::string_view text) {
    return parseNumber<uint64_t>(text);
}

std::optional<uint64_t> parseHello(std::string_view line) {
    if (!line.starts_with(kHello)) {
        return std::nullopt;
    }
    return parseClient(line.substr(kHello.size()));
}

std::optional<int> parseReply(std::string_view line) {
    if (!line.starts_with(kReply)) {
        return std::nullopt;
    }
    std::optional<int> tokens = parseNumber<int>(line.substr(kReply.size()));
    // Zero and negative sizes parse as int and are refused here.
    if (!tokens || *tokens < 1) {
        return std::nullopt;
    }
    return tokens;
}

}  // namespace tembrel::pool
