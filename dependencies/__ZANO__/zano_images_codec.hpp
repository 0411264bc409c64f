#pragma once
// What the foundation asks of the image codec module (libzano_codecs.so, beside the library that
// holds the foundation): plain C calls on matrices it owns, so that neither the module's
// exceptions nor its dependency tree reach the library. The module is loaded on the first decode
// or encode; a run that only reads image headers never loads it. codecs/zano_codecs.cpp is the
// module; zano_images_codec.cpp opens it and calls it.

#include <cstdint>

namespace ZANO {
namespace Private {

// A matrix's layout as the foundation's checks read it.
struct CODEC_MATRIX_PACK {
    unsigned char *mData;
    std::int64_t mCols;
    std::int64_t mRows;
    std::int64_t mStep;
    bool mStepKnown;
    bool mEmpty;
    std::int64_t mType;
    std::int64_t mChannels;
    // Bytes of the pixels as they are (total times element size).
    std::int64_t mBytes;
};

// The conversions take() makes: grey to colour, colour with alpha to colour, any depth to 8 bits.
enum class CODEC_CONVERSION : std::int64_t { GRAY_TO_BGR, BGRA_TO_BGR, TO_8UC3 };

// Each call that may throw in the codec library returns true when it threw; the module catches
// everything at its boundary. The codecs' own messages of a call are kept in the module until
// the foundation takes them for the log.
struct IMAGE_CODEC {
    std::int64_t mVersion;
    void *(*mMake)() noexcept;
    void (*mFree)(void *matrix) noexcept;
    void (*mLayout)(const void *matrix, CODEC_MATRIX_PACK *layout) noexcept;
    // target = source, sharing the pixels; and target = std::move(source).
    void (*mShare)(void *target, const void *source) noexcept;
    void (*mMove)(void *target, void *source) noexcept;
    bool (*mDecode)(void *matrix, const unsigned char *data, std::int64_t len) noexcept;
    bool (*mRead)(void *matrix, const char *path) noexcept;
    bool (*mZeros)(void *matrix, std::int64_t cy, std::int64_t cx, std::int64_t type) noexcept;
    bool (*mConvert)(const void *source, void *target, CODEC_CONVERSION kind) noexcept;
    // An encoding of matrix in the format of extension (".bmp", ".png" ...): the encoded bytes
    // stay valid until mFreeEncoded; done tells whether the encoder succeeded.
    bool (*mEncode)(const void *matrix, const char *extension, const int *options, std::int64_t count,
                    void **encoded, bool *done) noexcept;
    const unsigned char *(*mEncodedData)(const void *encoded, std::int64_t *len) noexcept;
    void (*mFreeEncoded)(void *encoded) noexcept;
    // The codecs' messages since the last call, as one text, and its length; empties the store.
    std::int64_t (*mTakeMessages)(char *text, std::int64_t capacity) noexcept;
};

constexpr std::int64_t IMAGE_CODEC_VERSION = 1;

} // namespace Private
} // namespace ZANO

// The one symbol the module exports.
extern "C" const ZANO::Private::IMAGE_CODEC *zano_image_codec() noexcept;
