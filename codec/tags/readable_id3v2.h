#pragma once

#include <cstddef>
#include <vector>

namespace tembrel {

// One ID3v2 tag (its header, frames and any footer) rewritten into the plain form that TagLib
// 1.13 reads whole, holding only the frames of the fields the codec carries: no extended header
// (TagLib skips a v2.3 one by the wrong size and reads no frame), no footer (TagLib takes its 10
// bytes off the frames, losing a short last frame), no whole-tag unsynchronisation in v2.2 and
// v2.3, and no frame of size 0 (TagLib stops at one). Other frames are left out: there may be
// very many of them, each of which TagLib would parse and keep. Frames are copied as they are,
// their own flags with them. Empty where the bytes are no ID3v2 tag.
std::vector<unsigned char> readableId3v2(const unsigned char* tag, size_t size);

}  // namespace tembrel
