/*
 * Estimates how long a WAV or MP3 plays from its first bytes, without decoding it. The WAV reader
 * walks the chunks until it reaches the data, and the MP3 reader searches for the first plausible
 * frame header. Both also take the whole file's size, since the audio usually runs on past the
 * head.
 */
#include "conversion/ahead/media_length.h"

#include <algorithm>
#include <array>

namespace tembrel {

namespace {

// Checks no bounds: the caller makes sure four bytes lie at the offset. Going through unsigned
// char keeps bytes from 0x80 up from being sign-extended.
std::uint32_t little32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

std::uint32_t little16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t big32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

}  // namespace

std::optional<AudioLength> wavLength(std::string_view head, std::uint64_t fileBytes) {
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    // Stays zero until a format chunk has been read, so a data chunk that comes first gives
    // nullopt.
    std::uint32_t bytesPerSecond = 0;
    AudioLength length;
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const std::string_view id = head.substr(at, 4);
        const std::uint64_t size = little32(head, at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= head.size()) {
            length.channels = static_cast<int>(little16(head, body + 2));
            length.rate = static_cast<int>(little32(head, body + 4));
            bytesPerSecond = little32(head, body + 8);
        } else if (id == "data") {
            if (bytesPerSecond == 0 || length.rate <= 0 || length.channels <= 0) {
                return std::nullopt;
            }
            // A size the writer never filled in (a stream) counts to the end of the file.
            const std::uint64_t rest = fileBytes > body ? fileBytes - body : 0;
            const std::uint64_t data = std::min(size, rest);
            // 1,764,000 bytes at 176,400 per second give 10 seconds.
            length.seconds = static_cast<double>(data) / bytesPerSecond;
            return length;
        }
        // Chunks are padded to an even length: one at 12 with size 5 has its body at 20 and the
        // next chunk at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<AudioLength> mp3Length(std::string_view head, std::uint64_t fileBytes) {
    std::size_t at = 0;
    if (head.size() >= 10 && head.substr(0, 3) == "ID3") {
        std::uint64_t size = 0;
        // The tag size holds seven bits per byte, so 00 00 02 01 is 257. It leaves out the
        // ten-byte header and the optional footer, which are added below.
        for (std::size_t i = 6; i < 10; ++i) {
            size = size << 7 | (static_cast<unsigned char>(head[i]) & 0x7F);
        }
        const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
        at = 10 + static_cast<std::size_t>(size) + (footer ? 10 : 0);
    }
    // kbit/s by index for MPEG-1 and for MPEG-2 and 2.5, layer III.
    constexpr std::array<int, 16> kBitrates1 = {0,   32,  40,  48,  56,  64,  80,  96,
                                                112, 128, 160, 192, 224, 256, 320, 0};
    constexpr std::array<int, 16> kBitrates2 = {0,  8,  16, 24,  32,  40,  48,  56,
                                                64, 80, 96, 112, 128, 144, 160, 0};
    constexpr std::array<int, 3> kRates1 = {44100, 48000, 32000};
    // Steps one byte at a time past padding or stray bytes. A tag reaching beyond the head leaves
    // nothing to search, and the result is nullopt.
    for (; at + 4 <= head.size(); ++at) {
        const std::uint32_t header = big32(head, at);
        if ((header & 0xFFE00000u) != 0xFFE00000u) {
            continue;
        }
        const std::uint32_t version = (header >> 19) & 3;  // 0: 2.5, 2: 2, 3: 1
        const std::uint32_t layer = (header >> 17) & 3;    // 1: layer III
        const std::uint32_t bitrateIndex = (header >> 12) & 15;
        const std::uint32_t rateIndex = (header >> 10) & 3;
        // Besides reserved values this turns away bitrate index 0, which names no rate to divide
        // by, and rate index 3, which would read past the end of kRates1.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
            rateIndex == 3) {
            continue;
        }
        const bool mpeg1 = version == 3;
        // The lower versions halve and quarter the MPEG-1 rates: 44100 becomes 22050 for MPEG-2
        // and 11025 for 2.5.
        const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
        AudioLength length;
        length.rate = kRates1[rateIndex] / divisor;
        length.channels = ((header >> 6) & 3) == 3 ? 1 : 2;
        const int kbits = (mpeg1 ? kBitrates1 : kBitrates2)[bitrateIndex];
        const int samplesPerFrame = mpeg1 ? 1152 : 576;
        // A Xing or Info header sits after the side information and carries the frame count.
        const std::size_t side =
            mpeg1 ? (length.channels == 1 ? 17 : 32) : (length.channels == 1 ? 9 : 17);
        const std::size_t tag = at + 4 + side;
        // Twelve bytes cover the tag, its flags and the frame count, which is present when the
        // lowest flag bit is set. Without it the bitrate estimate below is used.
        if (tag + 12 <= head.size() &&
            (head.substr(tag, 4) == "Xing" || head.substr(tag, 4) == "Info") &&
            (big32(head, tag + 4) & 1) != 0) {
            // 1000 frames of 1152 samples at 44100 Hz last about 26.1 seconds.
            length.seconds =
                static_cast<double>(big32(head, tag + 8)) * samplesPerFrame / length.rate;
            return length;
        }
        // Takes the first frame's bitrate for the whole file, counted from that frame: 1,600,000
        // bytes at 128 kbit/s give 100 seconds.
        const std::uint64_t audio = fileBytes > at ? fileBytes - at : 0;
        length.seconds = static_cast<double>(audio) * 8 / (kbits * 1000.0);
        return length;
    }
    return std::nullopt;
}

}  // namespace tembrel
