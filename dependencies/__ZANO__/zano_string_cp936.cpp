/*
 * Keeps both arrays private to this unit and hands them out by reference; decoding takes two
 * steps, since a code yields an index into the pairs, not a character.
 */
#include "zano_string_cp936.hpp"
// Binary searches over the generated table; the conversions use hashed maps
// built from the same arrays.

#include <algorithm>
#include <iterator>

namespace ZANO::Private {
namespace {
#include "zano_string_cp936.inc"
} // namespace

const char16_t (&cp936_pairs())[CP936_PAIR_COUNT][2] { return CP936_PAIRS; }

const std::uint16_t (&cp936_codes())[CP936_CODE_COUNT][2] { return CP936_DECODE; }

std::int64_t cp936_encode_index(char16_t unicode) {
    const auto *const first = std::begin(CP936_PAIRS);
    const auto *const last = std::end(CP936_PAIRS);
    const auto *const at = std::lower_bound(
        first, last, unicode, [](const char16_t(&pair)[2], char16_t key) { return pair[0] < key; });
    // The search stops at the first key not below the wanted one, which may be the end or a larger
    // key.
    if (at == last || (*at)[0] != unicode)
        return -1;
    return at - first;
}

std::int64_t cp936_decode_index(std::uint16_t code) {
    const auto *const first = std::begin(CP936_DECODE);
    const auto *const last = std::end(CP936_DECODE);
    const auto *const at = std::lower_bound(
        first, last, code, [](const std::uint16_t(&entry)[2], std::uint16_t key) { return entry[0] < key; });
    if (at == last || (*at)[0] != code)
        return -1;
    // The stored pair index, not this entry's own position; 24481 pairs fit in 16 bits.
    return (*at)[1];
}

} // namespace ZANO::Private
