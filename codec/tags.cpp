/*
 * Moves text tags between audio files and the encoder, as UTF-8 strings in one set of fields. The
 * readers take them from the ID3 data mpg123 has parsed or from a file opened by libsndfile, and
 * each merges two sources: ID3v2 goes before ID3v1, and a non-empty string of a LIST/INFO chunk
 * replaces what libsndfile itself reports. On the way out the fields become INFO pairs or frames
 * of an ID3v2 tag set on a LAME encoder. For the latter the text is decoded to code points first,
 * so that it is measured and cut between characters before it is encoded.
 */
#include "codec/tags.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tembrel {

namespace {

std::string trimmed(std::string text) {
    // The length 5 is given because the set ends in a NUL, which a plain literal would lose. Text
    // of nothing but these characters erases from 0 and comes out empty.
    auto end = text.find_last_not_of(std::string(" \t\r\n\0", 5));
    text.erase(end == std::string::npos ? 0 : end + 1);
    auto begin = text.find_first_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

std::string fromMpgString(const mpg123_string* text) {
    if (text == nullptr || text->p == nullptr || text->fill == 0) {
        return {};
    }
    // The length is bounded by fill and by the first NUL, so of several strings separated by NULs
    // the first is taken.
    return trimmed(std::string(text->p, strnlen(text->p, text->fill)));
}

// ID3v1 fields are fixed-size Latin-1, padded with NULs or blanks.
std::string fromLatin1Field(const char* field, size_t size) {
    // A full field has no terminator: a title of 30 characters uses all 30 bytes, so the field's
    // size must bound the search.
    size_t length = strnlen(field, size);
    mpg123_string converted;
    mpg123_init_string(&converted);
    std::string result;
    if (length > 0 && mpg123_store_utf8(&converted, mpg123_text_latin1,
                                        reinterpret_cast<const unsigned char*>(field), length)) {
        result = fromMpgString(&converted);
    }
    // The result already holds its own copy; the buffer is freed whether or not the conversion
    // succeeded.
    mpg123_free_string(&converted);
    return result;
}

const std::vector<std::string>& genreNames() {
    // Built from LAME's list on the first call and kept for the life of the program, so references
    // to it stay valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        id3tag_genre_list(
            [](int number, const char* name, void* cookie) {
                auto* out = static_cast<std::vector<std::string>*>(cookie);
                if (number >= 0) {
                    // The genre's number becomes its index, in whatever order LAME reports them; a
                    // number that is skipped keeps an empty name, which resolveGenre treats as
                    // unknown.
                    out->resize(std::max(out->size(), static_cast<size_t>(number) + 1));
                    (*out)[static_cast<size_t>(number)] = name;
                }
            },
            &list);
        return list;
    }();
    return names;
}

std::string genreName(unsigned number) {
    const auto& names = genreNames();
    // A number past the end of the list, such as 255, has no name and gives an empty string.
    return number < names.size() ? names[number] : std::string();
}

// ID3v2.3 genres may be a number, in brackets or not, standing for the ID3v1 list.
std::string resolveGenre(const std::string& genre) {
    std::string digits = genre;
    // "(17)" becomes "17" and then "Rock". "(4)Eurodisco" does not end in a bracket, so it is
    // returned as it stands.
    if (digits.size() > 2 && digits.front() == '(' && digits.back() == ')') {
        digits = digits.substr(1, digits.size() - 2);
    }
    // At most three digits reach std::stoi, so it can neither throw nor overflow.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return genre;
    }
    std::string name = genreName(static_cast<unsigned>(std::stoi(digits)));
    return name.empty() ? genre : name;
}

std::string getString(SNDFILE* file, int which) {
    // The pointer is null when the file lacks this string.
    const char* value = sf_get_string(file, which);
    return value == nullptr ? std::string() : trimmed(value);
}

uint32_t le32(const unsigned char* p) {
    // The top byte is widened before its shift because 24 places could reach the sign bit of an
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The strings of the LIST/INFO chunks, read whole: libsndfile 1.2.0 drops the whole list when
// one string is longer than its fixed buffer.
std::vector<std::pair<std::string, std::string>> infoStrings(SNDFILE* file) {
    std::vector<std::pair<std::string, std::string>> strings;
    SF_CHUNK_INFO wanted{};
    std::snprintf(wanted.id, sizeof wanted.id, "LIST");
    wanted.id_size = 4;
    for (SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted); chunk != nullptr;
         chunk = sf_next_chunk_iterator(chunk)) {
        SF_CHUNK_INFO found{};
        // At least four bytes are needed for the comparison with "INFO" below.
        if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR || found.datalen < 4) {
            continue;
        }
        std::vector<unsigned char> data(found.datalen);
        // The chunk is copied into the caller's buffer: found must carry both the pointer and the
        // datalen that the size call filled in.
        found.data = data.data();
        if (sf_get_chunk_data(chunk, &found) != SF_ERR_NO_ERROR ||
            std::memcmp(data.data(), "INFO", 4) != 0) {
            continue;
        }
        // Entries begin after "INFO", each with a four-byte id and a four-byte size. Fewer than
        // eight bytes left end the walk.
        for (size_t at = 4; at + 8 <= data.size();) {
            std::string id(reinterpret_cast<const char*>(&data[at]), 4);
            size_t size = le32(&data[at + 4]);
            size_t begin = at + 8;
            // A size that runs past the chunk is cut to the bytes that are there.
            size = std::min(size, data.size() - begin);
            const char* text = reinterpret_cast<const char*>(&data[begin]);
            strings.emplace_back(id, trimmed(std::string(text, strnlen(text, size))));
            // Texts are padded to an even length, which the size does not count: five bytes of
            // text from 12 put the next entry at 12 + 5 + 1 = 18.
            at = begin + size + (size % 2);
        }
    }
    return strings;
}

bool isDigits(const std::string& text, size_t from, size_t count) {
    // Text too short for the range counts as no digits, so callers need not check the length
    // first; characters after the range are not looked at.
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
        // The lead byte's high bits tell how many continuation bytes follow, and the mask on the
        // next line keeps its payload: 0x1F, 0x0F or 0x07. For C3 A9 that is 3, then (3 << 6) |
        // 0x29 = 0xE9.
        size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        uint32_t point = extra == 0 ? c : c & (0x3Fu >> extra);
        bool valid = extra > 0;
        for (size_t k = 1; valid && k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                point = (point << 6) | (s[i + k] & 0x3Fu);
            }
        }
        // ASCII comes this way too, as it has no continuation bytes. After a broken sequence just
        // its first byte is consumed, and decoding resumes at the next one.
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

// The points must have passed fitsLatin1: the cast keeps the low eight bits alone.
std::string toLatin1(const std::vector<uint32_t>& points) {
    std::string out;
    for (uint32_t p : points) {
        out.push_back(static_cast<char>(p));
    }
    return out;
}

std::vector<unsigned short> toUtf16(const std::vector<uint32_t>& points) {
    // LAME gets a bare pointer, so the text carries its own byte-order mark in front and a zero
    // unit at the end.
    std::vector<unsigned short> out{0xFEFF};
    for (uint32_t p : points) {
        if (p >= 0x10000) {
            // Points beyond the 16-bit range become a surrogate pair: U+1F3B5 leaves 0xF3B5, which
            // gives D83C and DFB5.
            p -= 0x10000;
            out.push_back(static_cast<unsigned short>(0xD800 + (p >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + (p & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(p));
        }
    }
    out.push_back(0);
    return out;
}

void setText(lame_global_flags* lame, const char* frameId, const std::vector<uint32_t>& points) {
    if (fitsLatin1(points)) {
        id3tag_set_textinfo_latin1(lame, frameId, toLatin1(points).c_str());
    } else {
        id3tag_set_textinfo_utf16(lame, frameId, toUtf16(points).data());
    }
}

// The bytes a text or comment frame takes at most: header, encoding, language, an empty
// description and the text, in UTF-16 with a byte-order mark where Latin-1 does not do.
size_t frameSize(const std::vector<uint32_t>& points) {
    // One byte per character and a terminator; in UTF-16 the 4 below stands for the byte-order
    // mark and a two-byte terminator.
    size_t text = points.size() + 1;
    if (!fitsLatin1(points)) {
        text = 4;
        for (uint32_t p : points) {
            text += p >= 0x10000 ? 4 : 2;
        }
    }
    // Ten Latin-1 characters make 18 + 11 = 29 bytes; ten two-byte characters in UTF-16 make 18 +
    // 24 = 42. Text frames are charged for language and description as well, which keeps the
    // figure an upper bound.
    return 10 + 1 + 3 + 4 + text;
}

}  // namespace

// Each text field with its LIST/INFO id.
const std::vector<std::pair<std::string Tags::*, const char*>>& Tags::fieldIds() {
    // Shared by fromSndfile, which looks ids up here, and wavInfo, which writes its pairs in this
    // order.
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

Tags Tags::fromMpg123(mpg123_handle_struct* handle) {
    Tags tags;
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (mpg123_id3(handle, &v1, &v2) != MPG123_OK) {
        // Without readable ID3 data the caller gets empty tags, not an error.
        return tags;
    }
    if (v2 != nullptr) {
        tags.title = fromMpgString(v2->title);
        tags.artist = fromMpgString(v2->artist);
        tags.album = fromMpgString(v2->album);
        tags.year = fromMpgString(v2->year);
        tags.comment = fromMpgString(v2->comment);
        tags.genre = resolveGenre(fromMpgString(v2->genre));
        std::string recorded;  // ID3v2.4's date
        std::string dayMonth;  // ID3v2.3's DDMM beside the year
        // The track and the dates have no pointer of their own in mpg123's structure, so they are
        // looked up among the text frames; of repeated frames the last one counts. The ids are
        // four bytes without a terminator, hence memcmp.
        for (size_t i = 0; i < v2->texts; ++i) {
            const char* id = v2->text[i].id;
            if (std::memcmp(id, "TRCK", 4) == 0) {
                tags.track = fromMpgString(&v2->text[i].text);
            } else if (std::memcmp(id, "TDRC", 4) == 0) {
                recorded = fromMpgString(&v2->text[i].text);
            } else if (std::memcmp(id, "TDAT", 4) == 0) {
                dayMonth = fromMpgString(&v2->text[i].text);
            }
        }
        // A recorded date replaces the year as it stands. Otherwise year "2004" with dayMonth
        // "1705" gives "2004-05-17", provided both are exactly four digits.
        if (!recorded.empty()) {
            tags.year = recorded;
        } else if (tags.year.size() == 4 && isDigits(tags.year, 0, 4) && dayMonth.size() == 4 &&
                   isDigits(dayMonth, 0, 4)) {
            tags.year += "-" + dayMonth.substr(2, 2) + "-" + dayMonth.substr(0, 2);
        }
    }
    if (v1 != nullptr && std::memcmp(v1->tag, "TAG", 3) == 0) {
        // Only gaps are filled, since ID3v1 fields may hold a shortened form of what ID3v2 gave in
        // full.
        auto fill = [](std::string& field, std::string value) {
            if (field.empty()) {
                field = std::move(value);
            }
        };
        fill(tags.title, fromLatin1Field(v1->title, sizeof v1->title));
        fill(tags.artist, fromLatin1Field(v1->artist, sizeof v1->artist));
        fill(tags.album, fromLatin1Field(v1->album, sizeof v1->album));
        fill(tags.year, fromLatin1Field(v1->year, sizeof v1->year));
        fill(tags.comment, fromLatin1Field(v1->comment, sizeof v1->comment));
        // ID3v1.1 keeps the track number in the comment's last byte, after a NUL.
        if (v1->comment[28] == 0 && v1->comment[29] != 0) {
            // The cast keeps a track such as 200 from turning negative where char is signed.
            fill(tags.track, std::to_string(static_cast<unsigned char>(v1->comment[29])));
        }
        fill(tags.genre, genreName(v1->genre));
    }
    return tags;
}

Tags Tags::fromSndfile(SNDFILE* file) {
    Tags tags;
    tags.title = getString(file, SF_STR_TITLE);
    tags.artist = getString(file, SF_STR_ARTIST);
    tags.album = getString(file, SF_STR_ALBUM);
    tags.year = getString(file, SF_STR_DATE);
    tags.comment = getString(file, SF_STR_COMMENT);
    tags.track = getString(file, SF_STR_TRACKNUMBER);
    tags.genre = getString(file, SF_STR_GENRE);
    // The strings are taken in file order, so the last non-empty one of a repeated id wins; an
    // empty one does not erase what libsndfile reported.
    for (const auto& [id, text] : infoStrings(file)) {
        for (const auto& [field, infoId] : fieldIds()) {
            if (id == infoId && !text.empty()) {
                tags.*field = text;
            }
        }
    }
    return tags;
}

std::vector<std::pair<std::string, std::string>> Tags::wavInfo() const {
    std::vector<std::pair<std::string, std::string>> info;
    for (const auto& [field, infoId] : fieldIds()) {
        // Empty fields are passed on too, so the list has the same ids in the same order for any
        // tags.
        info.emplace_back(infoId, this->*field);
    }
    return info;
}

std::vector<std::string> Tags::writeTo(lame_global_flags* lame, size_t tagLimit) const {
    // Must come first: it resets the encoder's tag settings, including the flag set on the next
    // line. With empty tags nothing more is set.
    id3tag_init(lame);
    id3tag_v2_only(lame);
    std::vector<std::string> cuts;
    if (empty()) {
        return cuts;
    }
    // The points stay decoded until the frame is set, so that a cut cannot split a character; the
    // name serves the message about it.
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
        // "2004-05-17" gives TYER "2004" and TDAT "1705"; "2004-05" gives the year alone. A time
        // after the day is dropped.
        add("TYER", "year", year.substr(0, 4));
        if (year.size() >= 10 && year[7] == '-' && isDigits(year, 5, 2) && isDigits(year, 8, 2)) {
            add("TDAT", "date", year.substr(8, 2) + year.substr(5, 2));
        }
    } else {
        // Other text, such as "c. 1990", goes whole into the year frame.
        add("TYER", "year", year);
    }
    add("TRCK", "track", track);
    add("TCON", "genre", genre);
    add("COMM", "comment", comment);

    // The short fields first, so that only the one that does not fit is cut.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
        // Length is compared in characters; fields of equal length keep the order in which they
        // were added.
        return a.points.size() < b.points.size();
    });
    // The sizes are unsigned: without the test, a limit below the reserve would wrap to a huge
    // room.
    size_t room = tagLimit > kTagReserve ? tagLimit - kTagReserve : 0;
    for (Frame& frame : frames) {
        size_t size = frameSize(frame.points);
        if (size > room) {
            size_t whole = frame.points.size();
            // Each pass drops a quarter of the excess, as a character takes at most four bytes,
            // and at least one character, so the loop ends. The size is measured anew each time
            // because losing the last character outside Latin-1 shrinks the encoding. With room
            // for 118 bytes, 200 Latin-1 characters end at 99: 18 + 99 + 1.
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
        // Even an emptied frame measures 19 bytes, which may exceed the room; the minimum stops at
        // zero instead of wrapping.
        room -= std::min(size, room);
        // A field cut to nothing is reported in cuts but gets no frame.
        if (frame.points.empty()) {
            continue;
        }
        // Comments have calls of their own because a language and a description precede their
        // text.
        if (std::strcmp(frame.id, "COMM") != 0) {
            setText(lame, frame.id, frame.points);
        } else if (fitsLatin1(frame.points)) {
            id3tag_set_comment_latin1(lame, "eng", "", toLatin1(frame.points).c_str());
        } else {
            // The empty description is a byte-order mark and a terminator, the four bytes that
            // frameSize counts for it.
            std::vector<unsigned short> noDescription{0xFEFF, 0};
            id3tag_set_comment_utf16(lame, "eng", noDescription.data(),
                                     toUtf16(frame.points).data());
        }
    }
    return cuts;
}

}  // namespace tembrel
