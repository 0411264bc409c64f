#pragma once
// Image files for tests, written byte by byte: a one-colour grey JPEG of any size costs two bits
// per 8x8 block, so even 5472x3648 sources take 78 KB and no encoder time; a PNG is written
// without the codecs, so a test may make one before it checks that they are not loaded.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace zano_test {

// A baseline JPEG of one grey level (128 + level, level in -127..127), with one grey component,
// an 8 as the DC quantizer and two Huffman tables of one and two codes: the first block holds the
// level, every later one "no change, end of block".
inline std::string grey_jpeg(const std::int64_t &cx, const std::int64_t &cy, const int &level = 40) {
    std::string out = "\xFF\xD8";
    const auto u16 = [&](const std::int64_t &v) {
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    };
    out += "\xFF\xDB";
    u16(67);
    out += char(0);
    out += char(8);
    out += std::string(63, char(1));
    out += "\xFF\xC0";
    u16(11);
    out += char(8);
    u16(cy);
    u16(cx);
    out += std::string("\x01\x01\x11\x00", 4);
    const int magnitude = level < 0 ? -level : level;
    int category = 0;
    while ((1 << category) <= magnitude)
        category++;
    // DC table 0: category 0 as "0", the level's category as "10"; AC table 0: end of block as "0".
    out += "\xFF\xC4";
    u16(2 + 17 + 2);
    out += char(0x00);
    out += std::string("\x01\x01", 2) + std::string(14, char(0));
    out += char(0);
    out += char(category == 0 ? 1 : category);
    out += "\xFF\xC4";
    u16(2 + 17 + 1);
    out += char(0x10);
    out += char(1) + std::string(15, char(0));
    out += char(0);
    out += "\xFF\xDA";
    u16(8);
    out += std::string("\x01\x01\x00\x00\x3F\x00", 6);
    const std::int64_t blocks = ((cx + 7) / 8) * ((cy + 7) / 8);
    std::string bits = category == 0 ? "0" : "10";
    for (int i = category - 1; i >= 0; i--)
        bits += (((level < 0 ? level - 1 : level) >> i) & 1) ? '1' : '0';
    bits += '0';
    // Every later block is the two bits "00"; the last byte is padded with ones.
    const std::int64_t total = std::int64_t(bits.size()) + 2 * (blocks - 1);
    std::string data(std::size_t((total + 7) / 8), char(0));
    for (std::int64_t i = 0; i < std::int64_t(data.size()) * 8; i++)
        if ((i < std::int64_t(bits.size()) && bits[std::size_t(i)] == '1') || i >= total)
            data[std::size_t(i / 8)] = char(data[std::size_t(i / 8)] | (0x80 >> (i % 8)));
    for (const char unit : data) {
        out += unit;
        if (unit == char(0xFF))
            out += char(0);
    }
    out += "\xFF\xD9";
    return out;
}

// An 8-bit colour PNG of one colour: the signature, IHDR, one IDAT of stored deflate blocks and
// IEND, each chunk with its CRC.
inline std::string colour_png(const std::int64_t &cx, const std::int64_t &cy) {
    const auto u32 = [](std::string &out, const std::uint32_t &v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xFF);
    };
    const auto chunk = [&](const char *const &kind, const std::string &data) {
        std::string body = std::string(kind, 4) + data;
        std::uint32_t crc = 0xFFFFFFFF;
        for (const char unit : body) {
            crc ^= std::uint8_t(unit);
            for (int bit = 0; bit < 8; bit++)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        std::string out;
        u32(out, std::uint32_t(data.size()));
        out += body;
        u32(out, ~crc);
        return out;
    };
    std::string ihdr;
    u32(ihdr, std::uint32_t(cx));
    u32(ihdr, std::uint32_t(cy));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string rows;
    for (std::int64_t y = 0; y < cy; y++)
        rows += char(0) + std::string(std::size_t(3 * cx), char(90));
    std::string zlib = "\x78\x01";
    for (std::size_t from = 0; from < rows.size(); from += 65535) {
        const std::size_t len = std::min<std::size_t>(65535, rows.size() - from);
        zlib += char(from + len == rows.size() ? 1 : 0);
        zlib += char(len & 0xFF);
        zlib += char(len >> 8);
        zlib += char(~len & 0xFF);
        zlib += char((~len >> 8) & 0xFF);
        zlib += rows.substr(from, len);
    }
    std::uint32_t a = 1, b = 0;
    for (const char unit : rows) {
        a = (a + std::uint8_t(unit)) % 65521;
        b = (b + a) % 65521;
    }
    u32(zlib, (b << 16) | a);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// The JPEG with an APP1 EXIF segment after its start marker that gives the orientation.
inline std::string with_exif_orientation(const std::string &jpeg, const int &orientation) {
    const std::string tiff =
        std::string("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 18) + char(0) +
        char(orientation) + std::string(6, char(0));
    const std::string body = std::string("Exif\x00\x00", 6) + tiff;
    const std::int64_t len = std::int64_t(body.size()) + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(len >> 8) + char(len & 0xFF) + body + jpeg.substr(2);
}

// The JPEG with count APP2 segments of size bytes each before its frame header, as camera files
// carry EXIF data and thumbnails there.
inline std::string with_app_segments(const std::string &jpeg, const int &count, const std::int64_t &size) {
    std::string segments;
    for (int i = 0; i < count; i++)
        segments += std::string("\xFF\xE2", 2) + char((size + 2) >> 8) + char((size + 2) & 0xFF) +
                    std::string(std::size_t(size), char(0x55));
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// Two 8-bit channels: OpenCV reads PAM files of any depth, but writes none with two.
inline std::string grey_alpha_pam(const int &cols, const int &rows) {
    std::string ret = "P7\nWIDTH " + std::to_string(cols) + "\nHEIGHT " + std::to_string(rows) +
                      "\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    return ret + std::string(std::size_t(cols * rows * 2), 'x');
}

inline void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace zano_test
