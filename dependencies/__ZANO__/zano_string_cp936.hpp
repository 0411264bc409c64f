#pragma once
// The built-in code page 936 table: constant data generated from the best-fit
// mapping of the code page (scripts/gen_cp936.py), and plain lookups over it.
// The conversions build their hashed maps from these arrays.

#include <cstdint>

namespace ZANO::Private {

inline constexpr std::int64_t CP936_PAIR_COUNT = 24481;
inline constexpr std::int64_t CP936_CODE_COUNT = 24069;

// {unicode, code} of every mapped character, sorted by unicode, each unicode
// once. A code below 0x100 is one byte; any other is lead byte * 256 + trail byte.
// Several characters may share a code (best-fit entries).
const char16_t (&cp936_pairs())[CP936_PAIR_COUNT][2];

// {code, pair index}, one entry per distinct code, sorted by code: the pair
// that holds the character the code page itself assigns to the code.
const std::uint16_t (&cp936_codes())[CP936_CODE_COUNT][2];

// The index of the pair of the unicode value, or -1 when it has none.
std::int64_t cp936_encode_index(char16_t unicode);

// The index of the pair of the code page's own character for the code, or -1
// when the code is not mapped (0, a lone lead byte, a bad trail byte).
std::int64_t cp936_decode_index(std::uint16_t code);

} // namespace ZANO::Private
