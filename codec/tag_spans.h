#pragma once

#include <cstdint>

#include "codec/input_file.h"

namespace tembrel {

// Where the MPEG audio of a file may lie once the tags around it are known: an ID3v2 tag at the
// start, and at the end any stack of ID3v1, APE (v1 or v2), Lyrics3 (v1 or v2) and appended
// ID3v2 tags (those with a footer), in whatever order taggers left them. The tags are found by
// their own size fields; a size that points outside the file ends the search there.
struct TagSpans {
    int64_t audioStart = 0;  // end of the leading ID3v2 tag, by its size field
    int64_t audioEnd = 0;    // start of the trailing tags
    int64_t audioBytes() const { return audioEnd > audioStart ? audioEnd - audioStart : 0; }
};

TagSpans findTagSpans(InputFile& input);

}  // namespace tembrel
