#include "zano_images.hpp"
// Image sizes from file headers. Reading headers is portable; decoding is zano_images_codec.cpp.
//
// A header is trusted only where it decides the size the decoder reports and the decoder would
// take the file; anything else is decoded whole, so a size read here never differs from the
// size load_data_file gives.

#include "zano_filesystem.hpp"

#include <cstdint>
#include <type_traits>

namespace ZANO {
namespace {

using COLOUR = Array<unsigned char, ARGC<3>>;

// The decoder's own bounds (OpenCV's CV_IO_MAX_IMAGE_WIDTH, _HEIGHT and _PIXELS, and libpng's
// default user limits): a header beyond them is a file the loader refuses.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 20;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;
constexpr std::int64_t kMaxPngSide = 1000000;

// Most files hold their frame header in the first 4 KiB; camera files keep it behind EXIF data
// and its thumbnail, mostly within 64 KiB. A header further on is read in growing steps up to
// the last bound, beyond which the file is decoded.
constexpr std::int64_t kFirstHead = std::int64_t(1) << 12;
constexpr std::int64_t kHeadGrowth = 16;
constexpr std::int64_t kLastHead = std::int64_t(1) << 24;

struct SIZE_PACK {
    std::int64_t mCX;
    std::int64_t mCY;
};

// What a header says: the size, the need of more bytes, no size this reader can vouch for, or a
// header the decoder is sure to refuse (it would fail without an image, after its complaints).
enum class HEADER { SIZE, MORE, NONE, BROKEN };

std::int64_t be16(const STRU8 *at) noexcept { return (std::int64_t(at[0]) << 8) | std::int64_t(at[1]); }

std::int64_t be32(const STRU8 *at) noexcept { return (be16(at) << 16) | be16(at + 2); }

bool decodable_size(std::int64_t cx, std::int64_t cy) noexcept {
    return cx > 0 && cy > 0 && cx <= kMaxSide && cy <= kMaxSide && cx * cy <= kMaxPixels;
}

// The frame header (SOF) of a baseline, extended or progressive JPEG of 8-bit samples, walked to
// over the segments before it. The other frame kinds (lossless, hierarchical, arithmetic) are
// left to the decoder. Grey, colour and CMYK frames all load as colour images; a depth image
// never loads from a JPEG.
template <class T> HEADER jpeg_size(const STRU8 *data, std::int64_t len, SIZE_PACK &size) {
    std::int64_t pos = 2;
    while (true) {
        if (pos + 4 > len)
            return HEADER::MORE;
        if (data[pos] != 0xFF)
            return HEADER::NONE;
        const STRU8 marker = data[pos + 1];
        if (marker == 0xFF) {
            pos += 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        // A second start, the end or the scan before any frame header.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return HEADER::BROKEN;
        const std::int64_t segment = be16(data + pos + 2);
        if (segment < 2)
            return HEADER::BROKEN;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            pos += 2 + segment;
            continue;
        }
        if (pos + 2 + segment > len)
            return HEADER::MORE;
        if (marker > 0xC2 || segment < 8 || std::is_same_v<T, unsigned short>)
            return HEADER::NONE;
        const STRU8 *const sof = data + pos + 4;
        const std::int64_t components = sof[5];
        if (sof[0] != 8 || segment < 8 + 3 * components)
            return HEADER::NONE;
        if (components != 1 && components != 3 && components != 4)
            return HEADER::NONE;
        size = SIZE_PACK{be16(sof + 3), be16(sof + 1)};
        return decodable_size(size.mCX, size.mCY) ? HEADER::SIZE : HEADER::NONE;
    }
}

std::uint32_t crc32_of(const STRU8 *data, std::int64_t len) noexcept {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::int64_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The IHDR chunk, which a PNG must open with, checked as the decoder checks it (its CRC and the
// allowed bit depths of each colour type). Every colour type loads as a colour image (grey and
// grey with alpha come out with one or four channels); a depth image takes only 16-bit grey.
template <class T> HEADER png_size(const STRU8 *data, std::int64_t len, SIZE_PACK &size) {
    constexpr std::int64_t kEnd = 8 + 4 + 4 + 13 + 4;
    if (len < kEnd)
        return HEADER::MORE;
    const STRU8 *const ihdr = data + 8;
    if (be32(ihdr) != 13 || ihdr[4] != 'I' || ihdr[5] != 'H' || ihdr[6] != 'D' || ihdr[7] != 'R')
        return HEADER::BROKEN;
    if (std::uint32_t(be32(ihdr + 21)) != crc32_of(ihdr + 4, 17))
        return HEADER::BROKEN;
    const std::int64_t cx = be32(ihdr + 8);
    const std::int64_t cy = be32(ihdr + 12);
    const std::int64_t depth = ihdr[16];
    const std::int64_t colour = ihdr[17];
    const bool packed = depth == 1 || depth == 2 || depth == 4;
    const bool wide = depth == 8 || depth == 16;
    bool allowed = false;
    if (colour == 0)
        allowed = packed || wide;
    else if (colour == 3)
        allowed = packed || depth == 8;
    else if (colour == 2 || colour == 4 || colour == 6)
        allowed = wide;
    if (!allowed || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1 || cx == 0 || cy == 0)
        return HEADER::BROKEN;
    if constexpr (std::is_same_v<T, unsigned short>) {
        if (colour != 0 || depth != 16)
            return HEADER::NONE;
    }
    if (cx > kMaxPngSide || cy > kMaxPngSide)
        return HEADER::NONE;
    size = SIZE_PACK{cx, cy};
    return decodable_size(cx, cy) ? HEADER::SIZE : HEADER::NONE;
}

template <class T> HEADER header_size(const STRU8 *const data, const std::int64_t len, SIZE_PACK &size) {
    static constexpr STRU8 kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (len >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return jpeg_size<T>(data, len, size);
    // A beginning of the PNG signature asks for more; anything else is the decoder's to judge.
    if (len < 8) {
        for (std::int64_t i = 0; i < len; i++)
            if (data[i] != kPng[i])
                return HEADER::NONE;
        return HEADER::MORE;
    }
    for (std::int64_t i = 0; i < 8; i++)
        if (data[i] != kPng[i])
            return HEADER::NONE;
    return png_size<T>(data, len, size);
}

} // namespace

template <class T> Array<std::int64_t, ARGC<2>> Image<T>::load_data_file_size(const String<char> &file) {
    return load_data_file_size(file, false);
}

template <class T>
Array<std::int64_t, ARGC<2>> Image<T>::load_data_file_size(const String<char> &file, bool tested) {
    SIZE_PACK size{0, 0};
    // A missing file is refused as the loader refuses it.
    HEADER found = HEADER::BROKEN;
    if (tested || FileSystemProc::find_file(file)) {
        // Most headers lie in the first read, whose bytes stay on the stack.
        STRU8 first[kFirstHead];
        for (std::int64_t len = kFirstHead; len <= kLastHead; len *= kHeadGrowth) {
            Buffer<STRU8, ARGC<-2>> more;
            const STRU8 *head = first;
            std::int64_t got = 0;
            if (len == kFirstHead) {
                got = FileSystemProc::load_file_head(file, first, len);
            } else {
                more = FileSystemProc::load_file_head(file, len);
                head = more.mBuffer;
                got = more.size();
            }
            found = header_size<T>(head, got, size);
            // A file shorter than the bytes asked for has no more to give: an image of a
            // signature known here that ends inside its header is broken, an empty file too.
            if (found == HEADER::MORE && got < len)
                found = HEADER::BROKEN;
            if (found != HEADER::MORE)
                break;
        }
    }
    if (found == HEADER::BROKEN)
        Image<T>::Private::refuse_file(file);
    if (found != HEADER::SIZE) {
        Image<T> image;
        image.load_data_file(file);
        size = SIZE_PACK{image.cx(), image.cy()};
    }
    return Array<std::int64_t, ARGC<2>>{size.mCX, size.mCY};
}

template Array<std::int64_t, ARGC<2>> Image<unsigned short>::load_data_file_size(const String<char> &file);
template Array<std::int64_t, ARGC<2>> Image<COLOUR>::load_data_file_size(const String<char> &file);
template Array<std::int64_t, ARGC<2>> Image<unsigned short>::load_data_file_size(const String<char> &file,
                                                                                 bool tested);
template Array<std::int64_t, ARGC<2>> Image<COLOUR>::load_data_file_size(const String<char> &file,
                                                                         bool tested);

} // namespace ZANO
