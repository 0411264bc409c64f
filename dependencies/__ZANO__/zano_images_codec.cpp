#include "zano_images.hpp"
// The images' implementation over the codec module (zano_images_codec.hpp): finding and opening
// the module, and every decode, encode and conversion through it. The module is opened on the
// first decode or encode, so a process that only reads image headers never loads the codecs;
// every call into it reports a throw as a flag, which becomes a failed check here, and whatever
// the codecs printed goes to the console log.

#include "zano_debugger.hpp"
#include "zano_filesystem.hpp"
#include "zano_images_codec.hpp"
#include "zano_runtime.hpp"

#include "QORAL_Runtime.hpp"

#include <cstring>
#include <type_traits>
#include <vector>

namespace ZANO {
namespace {
// The depth images' name for the size limit, as their failure texts show it.
constexpr std::int64_t VALUE_INTMAX = VAR32_MAX;

using COLOUR = Array<unsigned char, ARGC<3>>;
static_assert(sizeof(COLOUR) == 3 && alignof(COLOUR) == 1, "a colour pixel is its three bytes");

template <class T> constexpr bool IS_DEPTH = std::is_same_v<T, unsigned short>;

// The codec library's pixel types: 16-bit grey and 8-bit three channels.
constexpr std::int64_t CV_16UC1 = 2;
constexpr std::int64_t CV_8UC3 = 16;

template <class T> constexpr std::int64_t PIXEL_TYPE = IS_DEPTH<T> ? CV_16UC1 : CV_8UC3;

template <class T> constexpr std::int64_t PIXEL_SIZE = std::int64_t(sizeof(T));

constexpr char kCodecModule[] = "libzano_codecs.so";

// The module's path in the folder of the binary that holds the code at address; empty when the
// loader names no folder for that binary.
std::vector<char> codec_path_beside(const void *address) {
    const char *const file = Private::NativeRuntime::module_file(address);
    const char *const slash = file != nullptr ? std::strrchr(file, '/') : nullptr;
    if (slash == nullptr)
        return {};
    std::vector<char> ret(file, slash + 1);
    ret.insert(ret.end(), kCodecModule, kCodecModule + sizeof(kCodecModule));
    return ret;
}

// The module beside the binary that holds this code (the library a host loaded), else beside
// the runtime library that every module of the process shares (an executable linked with the
// foundation, as the tests are), else wherever the loader finds it. A module that none of them
// opens is named where the first looks, the folder it belongs in, with the loader's reason there.
const Private::IMAGE_CODEC *open_codec(String<char> &failure) {
    using Private::NativeRuntime;
    const std::vector<char> beside_this =
        codec_path_beside(reinterpret_cast<const void *>(&codec_path_beside));
    const std::vector<char> beside_runtime =
        codec_path_beside(reinterpret_cast<const void *>(&native_unique_compare_exchange));
    const char *const paths[] = {beside_this.empty() ? nullptr : beside_this.data(),
                                 beside_runtime.empty() ? nullptr : beside_runtime.data(), kCodecModule};
    void *module = nullptr;
    for (const char *const path : paths) {
        if (path == nullptr)
            continue;
        const char *reason = nullptr;
        module = NativeRuntime::open_module(path, reason);
        if (module != nullptr)
            break;
        // The reason is the loader's until its next call.
        if (failure.empty())
            failure = String<char>(path) + String<char>(" : ") + String<char>(reason);
    }
    if (module == nullptr)
        return nullptr;
    using ENTRY = const Private::IMAGE_CODEC *(*)() noexcept;
    const auto entry = reinterpret_cast<ENTRY>(NativeRuntime::module_symbol(module, "zano_image_codec"));
    const Private::IMAGE_CODEC *const ret = entry != nullptr ? entry() : nullptr;
    if (ret == nullptr || ret->mVersion != Private::IMAGE_CODEC_VERSION) {
        failure = String<char>(kCodecModule) + String<char>(" : not the codec module of this build");
        return nullptr;
    }
    return ret;
}

// Opened once and kept for the life of the process; a module that cannot be opened is named
// by an ERROR line "<path> : <reason>" before the check fails.
const Private::IMAGE_CODEC &codec() {
    static String<char> failure;
    static const Private::IMAGE_CODEC *const rax = open_codec(failure);
    if (rax == nullptr) {
        Private::with_console([&](ConsoleService &console) { console.error(failure); });
    }
    dynamic_assert(rax != nullptr);
    return *rax;
}

// The codecs' messages of the last calls, one log line each.
void log_codec_messages() {
    char text[4096];
    const std::int64_t len = codec().mTakeMessages(text, std::int64_t(sizeof(text)));
    if (len <= 0)
        return;
    static constexpr char kTag[] = "CODEC";
    const Buffer<char, ARGC<-4>> tag(ARGVP<ARGC<0>>, &kTag, std::int64_t(sizeof(kTag)) - 1);
    Private::with_console([&](ConsoleService &console) {
        std::int64_t from = 0;
        for (std::int64_t i = 0; i <= len; i++) {
            if (i < len && text[i] != '\n')
                continue;
            if (i > from) {
                const Buffer<char, ARGC<-4>> line(ARGVP<ARGC<0>>,
                                                  reinterpret_cast<const char(*)[]>(text + from), i - from);
                console.log(tag, line);
            }
            from = i + 1;
        }
    });
}

// True when call threw in the codec library; the codecs' messages go to the log either way.
template <class CALL> bool codec_threw(CALL &&call) {
    const bool ret = call(codec());
    log_codec_messages();
    return ret;
}

// A matrix of the codec module, read through the fields the checks name. The module's matrix is
// made on the first operation, so an image that is never loaded never opens the module.
class Matrix {
public:
    struct STEP {
        const void *p;
        std::int64_t mStep0;

        std::int64_t operator[](std::int64_t) const noexcept { return mStep0; }
    };

    unsigned char *data;
    std::int64_t cols;
    std::int64_t rows;
    STEP step;

    Matrix() noexcept : data(nullptr), cols(0), rows(0), step{this, 0}, mHandle(nullptr), mLayout() {
        mLayout.mEmpty = true;
        mLayout.mChannels = 1;
        mLayout.mStepKnown = true;
    }

    Matrix(const Matrix &) = delete;

    Matrix &operator=(const Matrix &that) {
        if (this != &that) {
            that.made();
            codec().mShare(made(), that.mHandle);
            refresh();
        }
        return *this;
    }

    Matrix &operator=(Matrix &&that) {
        if (this != &that) {
            that.made();
            codec().mMove(made(), that.mHandle);
            refresh();
            that.refresh();
        }
        return *this;
    }

    ~Matrix() noexcept {
        if (mHandle != nullptr)
            codec().mFree(mHandle);
    }

    bool empty() const noexcept { return mLayout.mEmpty; }
    std::int64_t type() const noexcept { return mLayout.mType; }
    std::int64_t channels() const noexcept { return mLayout.mChannels; }
    std::int64_t bytes() const noexcept { return mLayout.mBytes; }

    void *made() const {
        if (mHandle == nullptr) {
            mHandle = codec().mMake();
            dynamic_assert(mHandle != nullptr);
        }
        return mHandle;
    }

    // Takes the module's layout after an operation on made().
    void refresh() noexcept {
        codec().mLayout(mHandle, &mLayout);
        data = mLayout.mData;
        cols = mLayout.mCols;
        rows = mLayout.mRows;
        step = STEP{mLayout.mStepKnown ? static_cast<const void *>(this) : nullptr, mLayout.mStep};
    }

private:
    mutable void *mHandle;
    Private::CODEC_MATRIX_PACK mLayout;
};

// The ERROR line "<file> : <reason>" of a file load that fails on the file.
void report(const String<char> &file, const String<char> &reason) {
    Private::with_console([&](ConsoleService &console) { console.error(file, " : ", reason); });
}

// What a decoded matrix holds, "3 channels of 8 bits": the codec library's depths in its order.
String<char> pixels_of(const Matrix &rax) {
    static constexpr const char *kDepths[] = {"8 bits",         "8 signed bits",  "16 bits",
                                              "16 signed bits", "32 signed bits", "32-bit floats",
                                              "64-bit floats",  "16-bit floats"};
    const std::int64_t channels = rax.channels();
    return String<char>::make(channels, String<char>(channels == 1 ? " channel of " : " channels of "),
                              String<char>(kDepths[rax.type() & 7]));
}

// A copy of the path with '\' read as a separator, as every path the library takes.
// A text without storage stays as it is, to fail where an empty path does.
String<char> native_copy(const String<char> &file) {
    return file.mString.size() == 0 ? file : Private::native_path(file);
}

// The text from the last '.' of the file name on, or "" without one: the encoder it names.
const char *extension_of(const char *path) noexcept {
    const char *ret = "";
    for (const char *unit = path; *unit != 0; unit++) {
        if (*unit == '/')
            ret = "";
        else if (*unit == '.')
            ret = unit;
    }
    return ret;
}

const std::vector<int> &encoder_options(const AnyRef<void> &option) {
    static const std::vector<int> none;
    if (!option.exist())
        return none;
    return option.to(ARGVP<std::vector<int>>);
}

// The encoded bytes of one encoding, owned by the module until this is gone.
class Encoded {
public:
    Encoded() noexcept : mHandle(nullptr) {}
    Encoded(const Encoded &) = delete;
    Encoded &operator=(const Encoded &) = delete;
    ~Encoded() noexcept {
        if (mHandle != nullptr)
            codec().mFreeEncoded(mHandle);
    }

    // The encoding of holder as extension names it; true when the codec library threw.
    bool encode(const Matrix &holder, const char *extension, const std::vector<int> &options, bool &done) {
        return codec_threw([&](const Private::IMAGE_CODEC &rax) {
            return rax.mEncode(holder.made(), extension, options.data(), std::int64_t(options.size()),
                               &mHandle, &done);
        });
    }

    const unsigned char *data() const noexcept { return codec().mEncodedData(mHandle, &mSize); }
    std::int64_t size() const noexcept {
        static_cast<void>(data());
        return mSize;
    }
    bool empty() const noexcept { return size() == 0; }

private:
    void *mHandle;
    mutable std::int64_t mSize = 0;
};
} // namespace

template <class T> class Image<T>::Private::Implement final : public Image<T>::Abstract {
public:
    Implement() : mHolder(), mRefused(false) {}

    LAYOUT_PACK layout() override {
        dynamic_assert(mHolder.step.p != nullptr);
        return LAYOUT_PACK{reinterpret_cast<T *>(mHolder.data), std::int64_t(mHolder.cols),
                           std::int64_t(mHolder.rows), std::int64_t(mHolder.step[0]) / PIXEL_SIZE<T>, 0};
    }

    // The matrix as this side of the codec module holds it.
    Reference native() const override {
        Reference ret = ::ZANO::Private::reference_of(const_cast<Matrix &>(mHolder));
        ret.mReadOnly = true;
        return ret;
    }

    Reference native() override { return ::ZANO::Private::reference_of(mHolder); }

    void load_data(const Buffer<unsigned char, ARGC<-2>> &data) override {
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(data.size () < VALUE_INTMAX);
        else
            dynamic_assert(data.size () < VAR32_MAX);
        Matrix rax;
        // An empty range has nothing to decode; OpenCV would refuse it with an exception.
        if (data.size() > 0) {
            const bool imdecode_threw = codec_threw([&](const ::ZANO::Private::IMAGE_CODEC &codec) {
                return codec.mDecode(rax.made(), data.mBuffer, data.size());
            });
            rax.refresh();
            dynamic_assert(!imdecode_threw);
        }
        dynamic_assert(!rax.empty ());
        take(rax, nullptr);
    }

    void load_data(const std::int64_t &cx, const std::int64_t &cy) override {
        std::int64_t r1x = 0;
        // An overflowing product is refused like a negative one.
        if (__builtin_mul_overflow(cx, cy, &r1x) || __builtin_mul_overflow(r1x, PIXEL_SIZE<T>, &r1x))
            r1x = -1;
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(r1x >= 0 && r1x < VALUE_INTMAX);
        else
            dynamic_assert(r1x >= 0 && r1x < VAR32_MAX);
        Matrix rax;
        // With one side 0 the other may lie outside OpenCV's int range; the result is empty anyway.
        if (cx != 0 && cy != 0) {
            const bool zeros_threw = codec_threw([&](const ::ZANO::Private::IMAGE_CODEC &codec) {
                return codec.mZeros(rax.made(), cy, cx, PIXEL_TYPE<T>);
            });
            rax.refresh();
            dynamic_assert(!zeros_threw);
        }
        dynamic_assert(!rax.empty ());
        check_type(rax);
        mHolder = std::move(rax);
    }

    void save_data(Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &option) const override {
        const std::vector<int> &options = encoder_options(option);
        Encoded encoded;
        const Encoded *const rax = &encoded;
        bool r3x = false;
        const bool imencode_threw = encoded.encode(mHolder, ".bmp", options, r3x);
        dynamic_assert(!imencode_threw);
        // A failed encoding would otherwise hand back an empty buffer as if it were the image.
        dynamic_assert(r3x);
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(rax->size () < VALUE_INTMAX);
        else
            dynamic_assert(rax->size () < VAR32_MAX);
        Buffer<unsigned char, ARGC<-2>> ret(std::int64_t(rax->size()));
        if (ret.size() > 0)
            std::memcpy(ret.mBuffer, rax->data(), std::size_t(rax->size()));
        data = std::move(ret);
    }

    // A file that gives no image is named with the system's reason where it refuses the file,
    // else as no readable image.
    void load_data_file(const String<char> &file) override {
        const String<char> path = native_copy(file);
        const char *const text = c_text(path);
        Matrix rax;
        // A refused file fails the check an unreadable one fails, without a decode.
        const bool imread_threw = !mRefused && codec_threw([&](const ::ZANO::Private::IMAGE_CODEC &codec) {
            return codec.mRead(rax.made(), text);
        });
        if (!mRefused)
            rax.refresh();
        if (imread_threw || rax.empty()) {
            const char *const reason = FileSystemProc::read_refusal(path);
            report(file, String<char>(reason != nullptr ? reason : "not a readable image"));
        }
        dynamic_assert(!imread_threw);
        dynamic_assert(!rax.empty ());
        take(rax, &file);
    }

    // Encoded in memory, then saved whole through the file system, so a failure on the way
    // never leaves a partial image where the old file was.
    void save_data_file(const String<char> &file, const AnyRef<void> &option) const override {
        const std::vector<int> &options = encoder_options(option);
        const String<char> path = native_copy(file);
        const char *const text = c_text(path);
        const char *const extension = extension_of(text);
        Encoded encoded;
        const Encoded *const rax = &encoded;
        bool r4x = false;
        const bool imencode_threw = encoded.encode(mHolder, extension, options, r4x);
        dynamic_assert(!imencode_threw);
        dynamic_assert(r4x);
        using BYTES = const STRU8(*)[];
        const Buffer<STRU8, ARGC<-4>> bytes =
            rax->empty() ? Buffer<STRU8, ARGC<-4>>()
                         : Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<BYTES>(rax->data()),
                                                   std::int64_t(rax->size()));
        FileSystemProc::save_file(path, bytes);
    }

    Matrix mHolder;
    // Set for a file the size probe has found broken: its load fails without the codec.
    bool mRefused;

private:
    // The path's C text for OpenCV; an empty path fails here, before OpenCV is called.
    static const char *c_text(const String<char> &path) {
        if constexpr (IS_DEPTH<T>) {
            return &path.get(0);
        } else {
            static_cast<void>(path.raw());
            return path.mString.mBuffer;
        }
    }

    static void check_type(const Matrix &rax) {
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3)));
        else
            dynamic_assert(rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3)));
    }

    static bool converted(const Matrix &rax, Matrix &rbx, ::ZANO::Private::CODEC_CONVERSION kind) {
        const bool ret = codec_threw([&](const ::ZANO::Private::IMAGE_CODEC &codec) {
            return codec.mConvert(rax.made(), rbx.made(), kind);
        });
        rbx.refresh();
        return ret;
    }

    // Depth maps are kept exactly as decoded; colour images become three 8-bit channels.
    // The held matrix changes only once everything has passed. A decoded file (file not null)
    // of pixels the type cannot take is named with what they are and what it needs.
    void take(Matrix &rax, const String<char> *file) {
        if constexpr (IS_DEPTH<T>) {
            if (file != nullptr && rax.type() != PIXEL_TYPE<T>)
                report(*file, pixels_of(rax) + String<char>(", a depth map needs 1 channel of 16 bits"));
            check_type(rax);
            mHolder = std::move(rax);
        } else {
            using ::ZANO::Private::CODEC_CONVERSION;
            Matrix rbx;
            bool convert_threw = false;
            if (rax.channels() == 1) {
                convert_threw = converted(rax, rbx, CODEC_CONVERSION::GRAY_TO_BGR);
            } else if (rax.channels() == 4) {
                convert_threw = converted(rax, rbx, CODEC_CONVERSION::BGRA_TO_BGR);
            } else if (rax.channels() == 3) {
                rbx = rax;
            } else {
                if (file != nullptr)
                    report(*file, pixels_of(rax) + String<char>(", a colour image needs 1, 3 or 4 channels"));
                dynamic_assert(false);
            }
            dynamic_assert(!convert_threw);
            // convertTo to the type a matrix has already is a plain copy: skipped.
            if (rbx.type() != CV_8UC3) {
                Matrix rcx;
                convert_threw = converted(rbx, rcx, CODEC_CONVERSION::TO_8UC3);
                dynamic_assert(!convert_threw);
                rbx = rcx;
            }
            check_type(rbx);
            mHolder = std::move(rbx);
        }
    }
};

template <class T> void Image<T>::Private::refuse_file(const String<char> &file) {
    Implement rax;
    rax.mRefused = true;
    rax.load_data_file(file);
}

template <class T>
Image<T>::Image()
    : mThis(StrongRef<typename Private::Implement>::make()), mImage(), mCX(0), mCY(0), mCW(0), mCK(0) {}

template <class T> void Image<T>::load_data_file(const String<char> &file) {
    mThis.to().load_data_file(file);
    refresh();
}

template <class T> void Image<T>::load_data(const Buffer<unsigned char, ARGC<-2>> &data) {
    mThis.to().load_data(data);
    refresh();
}

template <class T> void Image<T>::load_data(const std::int64_t &cx, const std::int64_t &cy) {
    mThis.to().load_data(cx, cy);
    refresh();
}

template <class T>
void Image<T>::save_data(Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &option) const {
    mThis.to().save_data(data, option);
}

template <class T> void Image<T>::save_data_file(const String<char> &file, const AnyRef<void> &option) const {
    mThis.to().save_data_file(file, option);
}

template <class T> void Image<T>::refresh() {
    const LAYOUT_PACK rax = mThis.to().layout();
    const std::int64_t n = rax.mCW * rax.mCY + rax.mCK;
    Buffer<T, ARGC<-5>> view;
    if (n != 0)
        view = Buffer<T, ARGC<-5>>(ARGVP<ARGC<0>>, reinterpret_cast<T(*)[]>(rax.mImage), n);
    mImage = std::move(view);
    mCX = rax.mCX;
    mCY = rax.mCY;
    mCW = rax.mCW;
    mCK = rax.mCK;
}

template class Image<unsigned short>;
template class Image<Array<unsigned char, ARGC<3>>>;

} // namespace ZANO
