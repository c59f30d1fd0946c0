#include "codec/tags/tags.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/rifffile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "codec/byte_order.h"
#include "codec/tags/readable_id3v2.h"

namespace tembrel {

namespace {

std::string trimmed(std::string text) {
    // The explicit length of 5 keeps the NUL in the set; without it the literal would end there
    // and padding NULs would stay on the text.
    auto end = text.find_last_not_of(std::string(" \t\r\n\0", 5));
    // Text made of nothing but these characters has no last character to keep and becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    auto begin = text.find_first_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

std::string getString(SNDFILE* file, int which) {
    const char* value = file == nullptr ? nullptr : sf_get_string(file, which);
    return value == nullptr ? std::string() : trimmed(value);
}

bool validUtf8(const TagLib::ByteVector& data) {
    const auto* s = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        size_t extra = c < 0x80             ? 0
                       : (c & 0xE0) == 0xC0 ? 1
                       : (c & 0xF0) == 0xE0 ? 2
                       : (c & 0xF8) == 0xF0 ? 3
                                            : 4;
        // An extra of 4 marks a byte that cannot start a sequence. The second test catches a
        // sequence cut off by the end: a lone E9, Latin-1 for é, asks for two more bytes and is
        // refused, so InfoStrings reads it as Latin-1.
        if (extra == 4 || (extra > 0 && i + extra >= n)) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// Windows-1252, the 8-bit encoding of most older taggers: Latin-1 but for 0x80-0x9F, which
// hold quotes, dashes and the euro sign. The five bytes it leaves undefined stay the control
// characters of the same number, as web browsers read them.
TagLib::String fromWindows1252(const TagLib::ByteVector& text) {
    static constexpr std::array<char16_t, 32> kHigh{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::wstring wide;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        wide.push_back(
            static_cast<wchar_t>(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte));
    }
    return TagLib::String(wide);
}

// LIST/INFO strings carry no encoding: taggers write UTF-8 or the system's 8-bit one. UTF-8
// where the bytes are valid UTF-8, Windows-1252 otherwise, so that no string is dropped.
class InfoStrings : public TagLib::RIFF::Info::StringHandler {
  public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        TagLib::ByteVector text = data;
        int nul = text.find('\0');
        if (nul >= 0) {
            text.resize(static_cast<unsigned int>(nul));
        }
        return validUtf8(text) ? TagLib::String(text, TagLib::String::UTF8) : fromWindows1252(text);
    }
};

// TagLib reports oddities of the tags it reads on stderr; they are no failure of the file.
class Silent : public TagLib::DebugListener {
  public:
    void printMessage(const TagLib::String&) override {}
};

void setUpTagLib() {
    // The static initialiser runs once, even with several threads calling. Both handlers are
    // static too, because TagLib keeps bare pointers to them for the whole process.
    static const bool done = [] {
        static Silent silent;
        static InfoStrings infoStrings;
        TagLib::setDebugListener(&silent);
        TagLib::RIFF::Info::Tag::setStringHandler(&infoStrings);
        return true;
    }();
    (void)done;
}

// TagLib reads through this stream over the descriptor the input was opened on, so that the
// file is never opened a second time by its name. Reads leave the input's own position, which
// the audio libraries use, where it is.
class InputStream : public TagLib::IOStream {
  public:
    // Only a reference is kept, so the input must outlive the stream.
    explicit InputStream(InputFile& input) : m_input(input) {}

    TagLib::FileName name() const override { return m_input.path().c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        // seek may leave the position past the end; nothing is left then and the block comes back
        // empty.
        int64_t left = std::max<int64_t>(0, m_input.size() - m_position);
        // A size field may claim far more than the file holds.
        auto count = static_cast<unsigned int>(
            std::min<uint64_t>({length, static_cast<uint64_t>(left), kLargestRead}));
        TagLib::ByteVector block(count, '\0');
        ssize_t n = count > 0 ? m_input.readAt(block.data(), count, m_position) : 0;
        // The block shrinks to what was really read, and to nothing on an error, so the position
        // advances by just those bytes.
        block.resize(n > 0 ? static_cast<unsigned int>(n) : 0);
        m_position += block.size();
        return block;
    }
    // The stream is read-only: this and the other modifying calls do nothing, so TagLib cannot
    // change the input.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position from) override {
        // Offsets from the end are negative: -128 in a file of 1000 bytes leads to 872. A result
        // before the start is held at 0.
        int64_t base = from == Beginning ? 0 : from == Current ? m_position : m_input.size();
        m_position = std::max<int64_t>(0, base + offset);
    }
    long tell() const override { return asLong(m_position); }
    long length() override { return asLong(m_input.size()); }
    void truncate(long) override {}

  private:
    // TagLib's offsets are longs, 32 bits on Windows: a file past them reads as if it ended.
    static long asLong(int64_t value) {
        return static_cast<long>(std::min<int64_t>(value, std::numeric_limits<long>::max()));
    }
    static constexpr uint64_t kLargestRead = std::numeric_limits<unsigned int>::max();

    InputFile& m_input;
    int64_t m_position = 0;
};

// A file for TagLib's tag readers, which take a file and an offset: the tags are found apart.
class TagSource : public TagLib::File {
  public:
    // TagLib::File does not take ownership of a stream passed in this way; the caller keeps it
    // alive for as long as the source is used.
    explicit TagSource(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The argument true asks for UTF-8; false would give Latin-1 and lose other characters.
std::string utf8(const TagLib::String& text) {
    return trimmed(text.to8Bit(true));
}

// Fills the fields still empty from TagLib's names for them; several values are joined.
void fillFrom(Tags& tags, const TagLib::PropertyMap& properties) {
    static const std::pair<const char*, std::string Tags::*> keys[] = {
        {"TITLE", &Tags::title}, {"ARTIST", &Tags::artist},   {"ALBUM", &Tags::album},
        {"DATE", &Tags::year},   {"COMMENT", &Tags::comment}, {"TRACKNUMBER", &Tags::track},
        {"GENRE", &Tags::genre}};
    for (const auto& [key, field] : keys) {
        auto found = properties.find(key);
        // The first source with a text wins. As utf8 trims, a tag holding only blanks leaves the
        // field empty and a later tag can still fill it.
        if ((tags.*field).empty() && found != properties.end()) {
            // Two artists A and B become "A / B".
            tags.*field = utf8(found->second.toString(" / "));
        }
    }
}

// The fields of one ID3v2 tag's bytes, rewritten first into the form TagLib reads whole.
void fillFromId3v2(Tags& tags, const TagLib::ByteVector& bytes) {
    std::vector<unsigned char> readable =
        readableId3v2(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (readable.empty()) {
        return;
    }
    TagLib::ByteVector data(reinterpret_cast<const char*>(readable.data()),
                            static_cast<unsigned int>(readable.size()));
    TagLib::ByteVectorStream stream(data);
    TagSource source(&stream);
    fillFrom(tags, TagLib::ID3v2::Tag(&source, 0).properties());
}

// The bytes of the ID3v2 tag at offset: its header, what its size counts, and a footer.
TagLib::ByteVector id3v2At(InputStream& stream, int64_t offset) {
    stream.seek(static_cast<long>(offset), TagLib::IOStream::Beginning);
    TagLib::ByteVector header = stream.readBlock(10);
    if (header.size() < 10) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
    return header + stream.readBlock(syncsafe32(bytes + 6) + ((bytes[5] & 0x10) != 0 ? 10 : 0));
}

// The chunks of a RIFF or AIFF file, of which only the tags' are read: TagLib's own WAV and AIFF
// files would parse every frame of an ID3v2 chunk first.
class RiffChunks : public TagLib::RIFF::File {
  public:
    RiffChunks(TagLib::IOStream* stream, bool bigEndian)
        : TagLib::RIFF::File(stream, bigEndian ? BigEndian : LittleEndian) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }

    // The first ID3v2 chunk, spelt either way.
    std::optional<TagLib::ByteVector> id3() {
        for (unsigned int i = 0; isValid() && i < chunkCount(); ++i) {
            if (chunkName(i) == "ID3 " || chunkName(i) == "id3 ") {
                return chunkData(i);
            }
        }
        return std::nullopt;
    }
    // The first LIST chunk of INFO strings, "INFO" first.
    std::optional<TagLib::ByteVector> info() {
        for (unsigned int i = 0; isValid() && i < chunkCount(); ++i) {
            if (chunkName(i) == "LIST") {
                TagLib::ByteVector data = chunkData(i);
                if (data.startsWith("INFO")) {
                    return data;
                }
            }
        }
        return std::nullopt;
    }
};

// Text shorter than from + count is refused, so a true result also tells the caller that those
// positions exist.
bool isDigits(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Decodes UTF-8 to code points; a malformed byte counts as Latin-1 so that nothing is dropped.
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> points;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        uint32_t point = extra == 0 ? c : c & (0x3Fu >> extra);
        bool valid = extra > 0;
        for (size_t k = 1; valid && k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                point = (point << 6) | (s[i + k] & 0x3Fu);
            }
        }
        // ASCII comes this way as well, since it has no further bytes. After a broken sequence
        // only its first byte is consumed, so the following ones are examined afresh and an intact
        // character among them survives.
        if (!valid) {
            points.push_back(c);
            ++i;
            continue;
        }
        points.push_back(point);
        i += extra + 1;
    }
    return points;
}

// LAME takes Latin-1 or UTF-16 with a byte-order mark.
bool fitsLatin1(const std::vector<uint32_t>& points) {
    for (uint32_t p : points) {
        if (p > 0xFF) {
            return false;
        }
    }
    return true;
}

// Call only when fitsLatin1 holds: the cast keeps just the low eight bits of a point.
std::string toLatin1(const std::vector<uint32_t>& points) {
    std::string out;
    for (uint32_t p : points) {
        out.push_back(static_cast<char>(p));
    }
    return out;
}

std::vector<unsigned short> toUtf16(const std::vector<uint32_t>& points) {
    std::vector<unsigned short> out{0xFEFF};
    for (uint32_t p : points) {
        if (p >= 0x10000) {
            // Points beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
            // gives D83D and DE00.
            p -= 0x10000;
            out.push_back(static_cast<unsigned short>(0xD800 + (p >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + (p & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(p));
        }
    }
    // The callers pass a bare pointer without a length, so the text needs this terminator.
    out.push_back(0);
    return out;
}

void setText(lame_global_flags* lame, const char* frameId, const std::vector<uint32_t>& points) {
    // The choice is made per frame, so one title in Cyrillic does not double the size of the other
    // fields. The converted temporaries live until the LAME call returns.
    if (fitsLatin1(points)) {
        id3tag_set_textinfo_latin1(lame, frameId, toLatin1(points).c_str());
    } else {
        id3tag_set_textinfo_utf16(lame, frameId, toUtf16(points).data());
    }
}

// The bytes a text or comment frame takes at most: header, encoding, language, an empty
// description and the text, in UTF-16 with a byte-order mark where Latin-1 does not do.
size_t frameSize(const std::vector<uint32_t>& points) {
    // Latin-1 takes a byte per character and one for the terminator. UTF-16 starts from 4, for the
    // byte-order mark and a two-byte terminator.
    size_t text = points.size() + 1;
    if (!fitsLatin1(points)) {
        text = 4;
        for (uint32_t p : points) {
            text += p >= 0x10000 ? 4 : 2;
        }
    }
    // Five Latin-1 characters come to 18 + 6 = 24 bytes, five in UTF-16 of two bytes each to 18 +
    // 14 = 32. A plain text frame has no language or description, so for it this is more than is
    // needed.
    return 10 + 1 + 3 + 4 + text;
}

}  // namespace

// Each text field with its LIST/INFO id.
const std::vector<std::pair<std::string Tags::*, const char*>>& Tags::fieldIds() {
    // The order here is also the order of the strings that wavInfo returns.
    static const std::vector<std::pair<std::string Tags::*, const char*>> ids{
        {&Tags::title, "INAM"}, {&Tags::artist, "IART"},  {&Tags::album, "IPRD"},
        {&Tags::year, "ICRD"},  {&Tags::comment, "ICMT"}, {&Tags::track, "ITRK"},
        {&Tags::genre, "IGNR"}};
    return ids;
}

bool Tags::empty() const {
    return title.empty() && artist.empty() && album.empty() && year.empty() && comment.empty() &&
           track.empty() && genre.empty();
}

Tags Tags::fromMp3(InputFile& input, const TagSpans& spans) {
    setUpTagLib();
    InputStream stream(input);
    TagSource source(&stream);
    Tags tags;
    // ID3v2 has the most room and says its encoding; ID3v1 the least.
    for (TagSpans::Kind kind :
         {TagSpans::Kind::Id3v2, TagSpans::Kind::Ape, TagSpans::Kind::Id3v1}) {
        for (const TagSpans::Found& found : spans.tags) {
            if (found.kind != kind || found.offset > std::numeric_limits<long>::max()) {
                continue;
            }
            auto offset = static_cast<long>(found.offset);
            if (kind == TagSpans::Kind::Id3v2) {
                fillFromId3v2(tags, id3v2At(stream, found.offset));
            } else if (kind == TagSpans::Kind::Ape) {
                fillFrom(tags, TagLib::APE::Tag(&source, offset).properties());
            } else {
                fillFrom(tags, TagLib::ID3v1::Tag(&source, offset).properties());
            }
        }
    }
    return tags;
}

Tags Tags::fromSndfile(SNDFILE* file, InputFile& input) {
    setUpTagLib();
    Tags tags;
    std::array<char, 12> magic{};
    bool read = input.readAt(magic.data(), magic.size(), 0) == static_cast<ssize_t>(magic.size());
    std::string form(magic.data(), 4);
    std::string kind(magic.data() + 8, 4);
    InputStream stream(input);
    if (read && (form == "RIFF" || form == "RIFX") && kind == "WAVE") {
        RiffChunks wav(&stream, form == "RIFX");
        if (auto chunk = wav.id3()) {
            fillFromId3v2(tags, *chunk);
        }
        if (auto list = wav.info()) {
            auto strings = TagLib::RIFF::Info::Tag(*list).fieldListMap();
            for (const auto& [field, infoId] : fieldIds()) {
                auto found = strings.find(infoId);
                if ((tags.*field).empty() && found != strings.end()) {
                    tags.*field = utf8(found->second);
                }
            }
            // TagLib itself writes the track number as IPRT.
            if (tags.track.empty() && strings.contains("IPRT")) {
                tags.track = utf8(strings["IPRT"]);
            }
        }
    } else if (read && form == "FORM" && (kind == "AIFF" || kind == "AIFC")) {
        RiffChunks aiff(&stream, true);
        if (auto chunk = aiff.id3()) {
            fillFromId3v2(tags, *chunk);
        }
    }
    // What libsndfile reads of the other formats' own strings.
    Tags strings;
    strings.title = getString(file, SF_STR_TITLE);
    strings.artist = getString(file, SF_STR_ARTIST);
    strings.album = getString(file, SF_STR_ALBUM);
    strings.year = getString(file, SF_STR_DATE);
    strings.comment = getString(file, SF_STR_COMMENT);
    strings.track = getString(file, SF_STR_TRACKNUMBER);
    strings.genre = getString(file, SF_STR_GENRE);
    for (const auto& [field, infoId] : fieldIds()) {
        if ((tags.*field).empty()) {
            tags.*field = strings.*field;
        }
    }
    return tags;
}

std::vector<std::pair<std::string, std::string>> Tags::wavInfo() const {
    std::vector<std::pair<std::string, std::string>> info;
    for (const auto& [field, infoId] : fieldIds()) {
        // Fields without text are returned too, with an empty string, so the result has an entry
        // for each id in the table.
        info.emplace_back(infoId, this->*field);
    }
    return info;
}

std::vector<std::string> Tags::writeTo(lame_global_flags* lame, size_t tagLimit) const {
    std::vector<std::string> cuts;
    // No tag at all for no fields: LAME's would hold only its own name.
    if (empty()) {
        return cuts;
    }
    id3tag_init(lame);
    id3tag_v2_only(lame);
    struct Frame {
        const char* id;
        const char* name;
        std::vector<uint32_t> points;
    };
    std::vector<Frame> frames;
    auto add = [&](const char* id, const char* name, const std::string& value) {
        if (!value.empty()) {
            frames.push_back({id, name, codePoints(value)});
        }
    };
    add("TIT2", "title", title);
    add("TPE1", "artist", artist);
    add("TALB", "album", album);
    // LAME writes ID3v2.3, which holds a date as a four-digit year and a DDMM day.
    if (isDigits(year, 0, 4) && (year.size() == 4 || year[4] == '-')) {
        add("TYER", "year", year.substr(0, 4));
        if (year.size() >= 10 && year[7] == '-' && isDigits(year, 5, 2) && isDigits(year, 8, 2)) {
            add("TDAT", "date", year.substr(8, 2) + year.substr(5, 2));
        }
    } else {
        add("TYER", "year", year);
    }
    add("TRCK", "track", track);
    add("TCON", "genre", genre);
    add("COMM", "comment", comment);

    // The short fields first, so that only the one that does not fit is cut.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
        return a.points.size() < b.points.size();
    });
    size_t room = tagLimit > kTagReserve ? tagLimit - kTagReserve : 0;
    for (Frame& frame : frames) {
        size_t size = frameSize(frame.points);
        if (size > room) {
            size_t whole = frame.points.size();
            while (!frame.points.empty() && frameSize(frame.points) > room) {
                size_t over = frameSize(frame.points) - room;
                frame.points.resize(frame.points.size() -
                                    std::min(frame.points.size(), std::max<size_t>(1, over / 4)));
            }
            cuts.push_back("the " + std::string(frame.name) + " tag of " + std::to_string(whole) +
                           " characters does not fit in an ID3v2 tag: cut to " +
                           std::to_string(frame.points.size()));
            size = frameSize(frame.points);
        }
        room -= std::min(size, room);
        if (frame.points.empty()) {
            continue;
        }
        if (std::strcmp(frame.id, "COMM") != 0) {
            setText(lame, frame.id, frame.points);
        } else if (fitsLatin1(frame.points)) {
            id3tag_set_comment_latin1(lame, "eng", "", toLatin1(frame.points).c_str());
        } else {
            std::vector<unsigned short> noDescription{0xFEFF, 0};
            id3tag_set_comment_utf16(lame, "eng", noDescription.data(),
                                     toUtf16(frame.points).data());
        }
    }
    return cuts;
}

}  // namespace tembrel
