#pragma once

#include <cstdint>
#include <vector>

#include "codec/input_file.h"

namespace tembrel {

// Where the MPEG audio of a file may lie once the tags around it are known: ID3v2 tags at the
// start (one or several in a row), and at the end any stack of ID3v1, APE (v1 or v2), Lyrics3 (v1
// or v2) and appended ID3v2 tags (those with a footer), in whatever order taggers left them. The
// tags are found by their own size fields; a size that points outside the file ends the search
// there. TagLib parses the tags' contents, but it looks for them only in fixed places (one ID3v2
// tag at the start, APE before an ID3v1 tag or at the end) and knows no Lyrics3 or appended ID3v2,
// so finding them stays here.
struct TagSpans {
    enum class Kind { Id3v2, Id3v1, Ape };
    struct Found {
        Kind kind;
        int64_t offset;  // where the tag starts; for APE, where its footer starts
    };
    int64_t audioStart = 0;  // end of the leading ID3v2 tags, by their size fields
    int64_t audioEnd = 0;    // start of the trailing tags
    // The leading tags in file order, then the trailing ones from the end of the file back.
    std::vector<Found> tags;
    int64_t audioBytes() const { return audioEnd > audioStart ? audioEnd - audioStart : 0; }
};

TagSpans findTagSpans(InputFile& input);

}  // namespace tembrel
