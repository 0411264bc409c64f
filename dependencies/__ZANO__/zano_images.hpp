#pragma once
// Images of 16-bit grey pixels (depth maps) and of 8-bit blue, green, red pixels (capture
// images). The pixels live in the codec library's matrix behind Image<T>::Abstract; the facade
// caches the layout and a view of the pixels, so reading a size or a pixel needs no virtual call.
// The codec library is reached only through the codec module (zano_images_codec.hpp), which
// zano_images_codec.cpp opens on the first decode or encode.

#include "zano_array.hpp"
#include "zano_extend.hpp"
#include "zano_string.hpp"

#include <cstdint>

namespace ZANO {

template <class T> class Image {
public:
    // The first pixel, width, height and row stride in pixels, and a count added to the
    // length of the pixel view (always 0).
    struct LAYOUT_PACK {
        T *mImage;
        std::int64_t mCX;
        std::int64_t mCY;
        std::int64_t mCW;
        std::int64_t mCK;
    };

    // Every failure is a failed check; a failed load leaves the image it had. A file load that
    // fails on the file (none, no image, pixels of a kind the type cannot take) first prints the
    // ERROR line "<file> : <reason>": the system's reason where it refused the file, else what
    // the decoder found.
    class Abstract : public Interface {
    public:
        virtual LAYOUT_PACK layout() = 0;
        // The codec library's matrix, typed by its descriptor.
        virtual Reference native() const = 0;
        virtual Reference native() = 0;
        // An encoded image of any format the codec library reads.
        virtual void load_data(const Buffer<unsigned char, ARGC<-2>> &data) = 0;
        // A zero image of cx columns and cy rows.
        virtual void load_data(const std::int64_t &cx, const std::int64_t &cy) = 0;
        // BMP bytes; option is empty or holds the encoder's std::vector<int> of parameters.
        virtual void save_data(Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &option) const = 0;
        virtual void load_data_file(const String<char> &file) = 0;
        // The format follows the file's extension. The file is replaced whole or not at all.
        virtual void save_data_file(const String<char> &file, const AnyRef<void> &option) const = 0;
    };

    struct Private {
        class Implement;

        // Fails as load_data_file fails on a file it cannot read, without opening the codecs:
        // for a file whose header already shows that the decoder would refuse it.
        static void refuse_file(const String<char> &file);
    };

    // An empty image; the sizes read 0 until the first load.
    Image();

    // An image is one owner of its pixels: a copy would keep a view that the other's next
    // load frees.
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    Image(Image &&) noexcept = default;
    Image &operator=(Image &&) noexcept = default;
    ~Image() noexcept = default;

    // The loads refresh the cached layout; the saves leave the image as it is.
    void load_data_file(const String<char> &file);
    void load_data(const Buffer<unsigned char, ARGC<-2>> &data);
    void load_data(const std::int64_t &cx, const std::int64_t &cy);
    void save_data(Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &option) const;
    void save_data_file(const String<char> &file, const AnyRef<void> &option) const;

    // Takes the layout of the held matrix into the cache and the pixel view.
    void refresh();

    // The width and height that load_data_file gives the file, at the cost of reading its
    // header where the header settles them (JPEG, PNG; zano_images.cpp), else by loading it.
    // A file the loader would refuse for its absence, its signature or its header is loaded,
    // so it fails with the loader's checks. Like the loader, it leaves EXIF orientation aside.
    static Array<std::int64_t, ARGC<2>> load_data_file_size(const String<char> &file);
    // The same for a file the caller has just found (tested): it is not tested again, and a file
    // gone meanwhile fails in the read of its header.
    static Array<std::int64_t, ARGC<2>> load_data_file_size(const String<char> &file, bool tested);

    std::int64_t cx() const noexcept { return mCX; }
    std::int64_t cy() const noexcept { return mCY; }
    // The row stride in pixels, at least the width.
    std::int64_t cw() const noexcept { return mCW; }

    // The pixel at column x of row y.
    T &get(std::int64_t y, std::int64_t x) const {
        dynamic_assert(x >= 0 && x < mCX);
        dynamic_assert(y >= 0 && y < mCY);
        return mImage[x + y * mCW];
    }

private:
    StrongRef<Abstract> mThis;
    Buffer<T, ARGC<-5>> mImage;
    std::int64_t mCX;
    std::int64_t mCY;
    std::int64_t mCW;
    std::int64_t mCK;
};

extern template class Image<unsigned short>;
extern template class Image<Array<unsigned char, ARGC<3>>>;

} // namespace ZANO
