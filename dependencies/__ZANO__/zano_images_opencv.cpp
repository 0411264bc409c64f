#include "zano_images.hpp"
// The only unit that includes OpenCV. Its exceptions end here: every call into it is caught
// where it is made and becomes a failed check, so only ZANO::Exception leaves the library.

#include "zano_filesystem.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

namespace ZANO {
namespace {
constexpr std::int64_t VALUE_INTMAX = 2147483647;

using COLOUR = Array<unsigned char, ARGC<3>>;
static_assert(sizeof(COLOUR) == 3 && alignof(COLOUR) == 1, "a colour pixel is its three bytes");

template <class T> constexpr bool IS_DEPTH = std::is_same_v<T, unsigned short>;

template <class T> constexpr int PIXEL_TYPE = IS_DEPTH<T> ? CV_16UC1 : CV_8UC3;

template <class T> constexpr std::int64_t PIXEL_SIZE = std::int64_t(sizeof(T));

// The library's messages reach the host through the console; OpenCV's own warnings (a file it
// cannot open, a decoder's complaint) would only clutter standard error.
void quiet_opencv() {
    static const bool silenced = [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        return true;
    }();
    static_cast<void>(silenced);
}

// True when call threw: OpenCV's own exceptions and the bad_alloc of its containers.
template <class CALL> bool opencv_threw(CALL &&call) {
    try {
        call();
        return false;
    } catch (const cv::Exception &) {
    } catch (const std::exception &) {
    }
    return true;
}

// A copy of the path with '\' read as a separator, as every path the library takes.
// A text without storage stays as it is, to fail where an empty path does.
String<char> native_copy(const String<char> &file) {
    return file.mString.size() == 0 ? file : Private::native_path(file);
}

// The text from the last '.' of the file name on, or "" without one: the encoder it names.
const char *extension_of(const char *const &path) noexcept {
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
} // namespace

template <class T> class Image<T>::Private::Implement final : public Image<T>::Abstract {
public:
    Implement() : mHolder() { quiet_opencv(); }

    LAYOUT_PACK layout() override {
        dynamic_assert(mHolder.step.p != nullptr);
        return LAYOUT_PACK{reinterpret_cast<T *>(mHolder.data), std::int64_t(mHolder.cols),
                           std::int64_t(mHolder.rows), std::int64_t(mHolder.step[0]) / PIXEL_SIZE<T>, 0};
    }

    Reference native() const override {
        Reference ret = ::ZANO::Private::reference_of(const_cast<cv::Mat &>(mHolder));
        ret.mReadOnly = true;
        return ret;
    }

    Reference native() override { return ::ZANO::Private::reference_of(mHolder); }

    void load_data(const Buffer<unsigned char, ARGC<-2>> &data) override {
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(data.size () < VALUE_INTMAX);
        else
            dynamic_assert(data.size () < VAR32_MAX);
        cv::Mat rax;
        // An empty range has nothing to decode; OpenCV would refuse it with an exception.
        if (data.size() > 0) {
            const bool imdecode_threw = opencv_threw([&] {
                const cv::Mat bytes(1, int(data.size()), CV_8UC1, static_cast<void *>(data.mBuffer));
                rax = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
            });
            dynamic_assert(!imdecode_threw);
        }
        dynamic_assert(!rax.empty ());
        take(rax);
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
        cv::Mat rax;
        // With one side 0 the other may lie outside OpenCV's int range; the result is empty anyway.
        if (cx != 0 && cy != 0) {
            const bool zeros_threw =
                opencv_threw([&] { rax = cv::Mat::zeros(int(cy), int(cx), PIXEL_TYPE<T>); });
            dynamic_assert(!zeros_threw);
        }
        dynamic_assert(!rax.empty ());
        check_type(rax);
        mHolder = std::move(rax);
    }

    void save_data(Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &option) const override {
        const std::vector<int> &options = encoder_options(option);
        AutoRef<std::vector<unsigned char>> encoded = AutoRef<std::vector<unsigned char>>::make();
        std::vector<unsigned char> *const rax = &encoded.to();
        bool r3x = false;
        const bool imencode_threw = opencv_threw([&] {
            reserve_for(*rax);
            r3x = cv::imencode(".bmp", mHolder, *rax, options);
        });
        dynamic_assert(!imencode_threw);
        // A failed encoding would otherwise hand back an empty buffer as if it were the image.
        dynamic_assert(r3x);
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(rax->size () < VALUE_INTMAX);
        else
            dynamic_assert(rax->size () < VAR32_MAX);
        Buffer<unsigned char, ARGC<-2>> ret(std::int64_t(rax->size()));
        if (ret.size() > 0)
            std::memcpy(ret.mBuffer, rax->data(), rax->size());
        data = std::move(ret);
    }

    void load_data_file(const String<char> &file) override {
        const String<char> path = native_copy(file);
        const char *const text = c_text(path);
        cv::Mat rax;
        const bool imread_threw = opencv_threw([&] { rax = cv::imread(text, cv::IMREAD_UNCHANGED); });
        dynamic_assert(!imread_threw);
        dynamic_assert(!rax.empty ());
        take(rax);
    }

    // Encoded in memory, then saved whole through the file system, so a failure on the way
    // never leaves a partial image where the old file was.
    void save_data_file(const String<char> &file, const AnyRef<void> &option) const override {
        const std::vector<int> &options = encoder_options(option);
        const String<char> path = native_copy(file);
        const char *const text = c_text(path);
        const char *const extension = extension_of(text);
        AutoRef<std::vector<unsigned char>> encoded = AutoRef<std::vector<unsigned char>>::make();
        std::vector<unsigned char> *const rax = &encoded.to();
        bool r4x = false;
        const bool imencode_threw = opencv_threw([&] {
            reserve_for(*rax);
            r4x = cv::imencode(extension, mHolder, *rax, options);
        });
        dynamic_assert(!imencode_threw);
        dynamic_assert(r4x);
        using BYTES = const STRU8(*)[];
        const Buffer<STRU8, ARGC<-4>> bytes =
            rax->empty() ? Buffer<STRU8, ARGC<-4>>()
                         : Buffer<STRU8, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<BYTES>(rax->data()),
                                                   std::int64_t(rax->size()));
        FileSystemProc::save_file(path, bytes);
    }

    cv::Mat mHolder;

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

    // Room for the pixels as they are: the encoders append as they go, and a buffer that grows
    // while 100 MB are encoded costs as much as writing the file.
    void reserve_for(std::vector<unsigned char> &encoded) const {
        encoded.reserve(mHolder.total() * mHolder.elemSize() + 4096);
    }

    static void check_type(const cv::Mat &rax) {
        if constexpr (IS_DEPTH<T>)
            dynamic_assert(rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3)));
        else
            dynamic_assert(rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3)));
    }

    // Depth maps are kept exactly as decoded; colour images become three 8-bit channels.
    // The held matrix changes only once everything has passed.
    void take(cv::Mat &rax) {
        if constexpr (IS_DEPTH<T>) {
            check_type(rax);
            mHolder = std::move(rax);
        } else {
            cv::Mat rbx;
            bool convert_threw = false;
            if (rax.channels() == 1)
                convert_threw = opencv_threw([&] { cv::cvtColor(rax, rbx, cv::COLOR_GRAY2BGR); });
            else if (rax.channels() == 4)
                convert_threw = opencv_threw([&] { cv::cvtColor(rax, rbx, cv::COLOR_BGRA2BGR); });
            else if (rax.channels() == 3)
                rbx = rax;
            else
                dynamic_assert(false);
            dynamic_assert(!convert_threw);
            // convertTo to the type a matrix has already is a plain copy: skipped.
            if (rbx.type() != CV_8UC3) {
                cv::Mat rcx;
                convert_threw = opencv_threw([&] { rbx.convertTo(rcx, CV_8UC3, 1.0, 0.0); });
                dynamic_assert(!convert_threw);
                rbx = rcx;
            }
            check_type(rbx);
            mHolder = std::move(rbx);
        }
    }
};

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
