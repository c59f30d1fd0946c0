#include "codec/tags/readable_id3v2.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/byte_order.h"

namespace tembrel {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr unsigned char kUnsynchronised = 0x80;
constexpr unsigned char kExtendedHeader = 0x40;
constexpr unsigned char kFooter = 0x10;

// As TagLib reads a v2.4 frame size: syncsafe, unless a byte has its top bit set, which some
// writers' plain sizes do.
uint32_t frameSize24(const unsigned char* p) {
    return ((p[0] | p[1] | p[2] | p[3]) & 0x80) != 0 ? bigEndian32(p) : syncsafe32(p);
}

// The frames the fields come from (tags.cpp), by the ids of v2.3/v2.4 and of v2.2; the dates
// of v2.3 are three frames that TagLib joins.
bool carried(const unsigned char* id, size_t length) {
    static constexpr std::array<const char*, 11> kIds{
        "TIT2", "TPE1", "TALB", "TDRC", "TYER", "TDAT", "TIME", "TRCK", "TCON", "COMM", "TXXX"};
    static constexpr std::array<const char*, 10> kIds22{"TT2", "TP1", "TAL", "TYE", "TDA",
                                                        "TIM", "TRK", "TCO", "COM", "TXX"};
    if (length == 4) {
        for (const char* known : kIds) {
            if (std::memcmp(id, known, 4) == 0) {
                return true;
            }
        }
        return false;
    }
    for (const char* known : kIds22) {
        if (std::memcmp(id, known, 3) == 0) {
            return true;
        }
    }
    return false;
}

// The description of a plain comment or user text frame, its ASCII letters in upper case
// (others as '?'); empty when it has none. body: after the encoding byte (and the language).
std::string description(unsigned char encoding, const unsigned char* body, size_t size) {
    std::string text;
    const bool wide = encoding == 1 || encoding == 2;
    size_t at = 0;
    if (encoding == 1 && size >= 2 &&
        ((body[0] == 0xFF && body[1] == 0xFE) || (body[0] == 0xFE && body[1] == 0xFF))) {
        at = 2;
    }
    const bool littleEndian = encoding == 1 && at == 2 && body[0] == 0xFF;
    for (; at + (wide ? 1 : 0) < size; at += wide ? 2 : 1) {
        unsigned int c = body[at];
        if (wide) {
            c = littleEndian ? body[at] | (body[at + 1] << 8) : (body[at] << 8) | body[at + 1];
        }
        if (c == 0) {
            break;
        }
        text.push_back(c < 0x80 ? static_cast<char>(std::toupper(static_cast<int>(c))) : '?');
    }
    return text;
}

// Whether TagLib makes one of the fields of this comment or user text frame: a comment without
// a description (or "COMMENT"), a user text whose description is a field's name. A frame with
// flags of its own (compressed, unsynchronised) is kept whole.
bool feedsAField(const unsigned char* id, const unsigned char* body, size_t size, bool flagged) {
    const bool comment = std::memcmp(id, "COM", 3) == 0;
    if (!comment && std::memcmp(id, "TXX", 3) != 0) {
        return true;
    }
    if (flagged || size < 1) {
        return flagged;
    }
    const size_t skip = 1 + (comment ? 3 : 0);
    if (size < skip) {
        return false;
    }
    std::string name = description(body[0], body + skip, size - skip);
    if (comment) {
        return name.empty() || name == "COMMENT";
    }
    static constexpr std::array<const char*, 7> kFields{"TITLE",   "ARTIST",      "ALBUM", "DATE",
                                                        "COMMENT", "TRACKNUMBER", "GENRE"};
    for (const char* field : kFields) {
        if (name == field) {
            return true;
        }
    }
    return false;
}

// Undoes whole-tag unsynchronisation: a 0x00 after 0xFF was put there by the writer.
std::vector<unsigned char> resynchronised(const unsigned char* data, size_t size) {
    std::vector<unsigned char> out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
            ++i;
        }
    }
    return out;
}

}  // namespace

std::vector<unsigned char> readableId3v2(const unsigned char* tag, size_t size) {
    if (size < kHeaderSize || std::memcmp(tag, "ID3", 3) != 0 || tag[3] < 2 || tag[3] > 4 ||
        ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0) {
        return {};
    }
    const unsigned char version = tag[3];
    unsigned char flags = tag[5];
    // v2.2's flag 0x40 is compression of a kind never defined: TagLib reads no such tag.
    if (version == 2 && (flags & 0x40) != 0) {
        return {};
    }
    const size_t stated = syncsafe32(tag + 6);
    const size_t bodySize = std::min(stated, size - kHeaderSize);
    std::vector<unsigned char> body(tag + kHeaderSize, tag + kHeaderSize + bodySize);
    // v2.4 unsynchronises frame by frame, each frame's flag telling; before, the whole tag.
    if (version < 4 && (flags & kUnsynchronised) != 0) {
        body = resynchronised(body.data(), body.size());
        flags &= static_cast<unsigned char>(~kUnsynchronised);
    }
    size_t at = 0;
    if (version > 2 && (flags & kExtendedHeader) != 0 && body.size() >= 4) {
        // v2.3 counts the bytes after the size, v2.4 the whole extended header.
        size_t extended = version == 3 ? 4 + bigEndian32(body.data()) : syncsafe32(body.data());
        at = std::min(extended, body.size());
    }
    flags &= static_cast<unsigned char>(~(kExtendedHeader | kFooter));

    const size_t idLength = version == 2 ? 3 : 4;
    const size_t frameHeader = version == 2 ? 6 : 10;
    std::vector<unsigned char> out(tag, tag + kHeaderSize);
    out[5] = flags;
    auto validId = [&](const unsigned char* id) {
        for (size_t i = 0; i < idLength; ++i) {
            if (!std::isupper(id[i]) && !std::isdigit(id[i])) {
                return false;
            }
        }
        return true;
    };
    // Up to the padding, or to what is no frame.
    while (at + frameHeader <= body.size() && validId(body.data() + at)) {
        const unsigned char* frame = body.data() + at;
        size_t frameSize = version == 2   ? (size_t{frame[3]} << 16) | (frame[4] << 8) | frame[5]
                           : version == 3 ? bigEndian32(frame + 4)
                                          : frameSize24(frame + 4);
        if (frameSize > body.size() - at - frameHeader) {
            break;
        }
        const bool flagged = version > 2 && frame[9] != 0;
        if (frameSize > 0 && carried(frame, idLength) &&
            feedsAField(frame, frame + frameHeader, frameSize, flagged)) {
            out.insert(out.end(), frame, frame + frameHeader + frameSize);
        }
        at += frameHeader + frameSize;
    }
    const size_t frames = out.size() - kHeaderSize;
    if (frames >= (size_t{1} << 28)) {
        return {};
    }
    for (int i = 0; i < 4; ++i) {
        out[6 + static_cast<size_t>(i)] =
            static_cast<unsigned char>((frames >> (21 - 7 * i)) & 0x7F);
    }
    return out;
}

}  // namespace tembrel
