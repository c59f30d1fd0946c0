#pragma once

#include <cstdint>

// Integers as file formats store them: RIFF and APE little-endian, MPEG headers and ID3v2
// big-endian.
namespace tembrel {

inline uint16_t littleEndian16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t littleEndian64(const unsigned char* p) {
    return littleEndian32(p) | (uint64_t{littleEndian32(p + 4)} << 32);
}
inline uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// ID3v2's sizes: big-endian, 7 bits a byte, so that no 0xFF byte starts a false MPEG sync.
inline uint32_t syncsafe32(const unsigned char* p) {
    return (uint32_t{p[0] & 0x7Fu} << 21) | (uint32_t{p[1] & 0x7Fu} << 14) |
           (uint32_t{p[2] & 0x7Fu} << 7) | (p[3] & 0x7Fu);
}

inline void putLittleEndian32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}
inline void putLittleEndian64(unsigned char* p, uint64_t value) {
    putLittleEndian32(p, static_cast<uint32_t>(value));
    putLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace tembrel
