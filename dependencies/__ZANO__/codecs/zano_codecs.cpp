// The image codec module: the only code that includes OpenCV. It is a module of its own so that
// the library holding the foundation does not pull in the codecs' dependency tree when it is
// loaded; the foundation opens it on the first decode or encode. Every call catches whatever
// OpenCV throws and reports it as a flag, and whatever the codecs print on standard error while
// they run is kept for the foundation's log instead.

#include "zano_images_codec.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace {
using ZANO::Private::CODEC_CONVERSION;
using ZANO::Private::CODEC_MATRIX_PACK;

cv::Mat &matrix_of(void *const matrix) noexcept { return *static_cast<cv::Mat *>(matrix); }
const cv::Mat &matrix_of(const void *const matrix) noexcept { return *static_cast<const cv::Mat *>(matrix); }

// libpng and libjpeg print their complaints on standard error themselves. While a codec runs,
// standard error is a memory file; what lands there is kept until the foundation takes it.
// One codec call at a time, so that no call's messages are mixed into another's.
std::mutex &codec_lock() {
    static std::mutex lock;
    return lock;
}

std::string &message_store() {
    static std::string store;
    return store;
}

class StandardErrorCapture {
public:
    StandardErrorCapture() : mSaved(-1), mFile(-1) {
        std::fflush(stderr);
        mFile = ::memfd_create("zano-codec-messages", MFD_CLOEXEC);
        if (mFile < 0)
            return;
        mSaved = ::dup(STDERR_FILENO);
        if (mSaved < 0 || ::dup2(mFile, STDERR_FILENO) < 0) {
            if (mSaved >= 0)
                ::close(mSaved);
            mSaved = -1;
        }
    }

    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    ~StandardErrorCapture() {
        if (mSaved >= 0) {
            std::fflush(stderr);
            ::dup2(mSaved, STDERR_FILENO);
            ::close(mSaved);
            const off_t len = ::lseek(mFile, 0, SEEK_END);
            if (len > 0) {
                std::string &store = message_store();
                const std::size_t at = store.size();
                store.resize(at + std::size_t(len));
                const ssize_t got = ::pread(mFile, store.data() + at, std::size_t(len), 0);
                store.resize(at + std::size_t(got > 0 ? got : 0));
            }
        }
        if (mFile >= 0)
            ::close(mFile);
    }

private:
    int mSaved;
    int mFile;
};

// OpenCV as this module runs it, set as the module is loaded, before any call can reach a codec.
// Its loops (the colour conversions among them) run on a TBB pool of a thread per core unless
// told otherwise, and the library runs on its host's thread alone: 0 threads runs every loop on
// the calling one, and setting it starts nothing. Its own warnings (a file it cannot open, a
// decoder's complaint) are not for the host.
const struct OpenCvSettings {
    OpenCvSettings() noexcept {
        cv::setNumThreads(0);
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    }
} kOpenCvSettings;

// True when call threw: OpenCV's own exceptions and the bad_alloc of its containers.
template <class CALL> bool opencv_threw(CALL &&call) noexcept {
    const std::lock_guard<std::mutex> guard(codec_lock());
    const StandardErrorCapture capture;
    try {
        call();
        return false;
    } catch (const cv::Exception &) {
    } catch (const std::exception &) {
    } catch (...) {
    }
    return true;
}

void *make_matrix() noexcept {
    try {
        return new cv::Mat();
    } catch (...) {
        return nullptr;
    }
}

void free_matrix(void *matrix) noexcept { delete static_cast<cv::Mat *>(matrix); }

void layout_of(const void *matrix, CODEC_MATRIX_PACK *layout) noexcept {
    const cv::Mat &rax = matrix_of(matrix);
    layout->mData = rax.data;
    layout->mCols = rax.cols;
    layout->mRows = rax.rows;
    layout->mStepKnown = rax.step.p != nullptr;
    layout->mStep = rax.step.p != nullptr && rax.dims > 0 ? std::int64_t(rax.step[0]) : 0;
    layout->mEmpty = rax.empty();
    layout->mType = rax.type();
    layout->mChannels = rax.channels();
    layout->mBytes = std::int64_t(rax.total() * rax.elemSize());
}

void share_matrix(void *target, const void *source) noexcept { matrix_of(target) = matrix_of(source); }

void move_matrix(void *target, void *source) noexcept { matrix_of(target) = std::move(matrix_of(source)); }

bool decode_matrix(void *matrix, const unsigned char *data, std::int64_t len) noexcept {
    return opencv_threw([&] {
        const cv::Mat bytes(1, int(len), CV_8UC1, const_cast<unsigned char *>(data));
        matrix_of(matrix) = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    });
}

bool read_matrix(void *matrix, const char *path) noexcept {
    return opencv_threw([&] { matrix_of(matrix) = cv::imread(path, cv::IMREAD_UNCHANGED); });
}

bool zero_matrix(void *matrix, std::int64_t cy, std::int64_t cx, std::int64_t type) noexcept {
    return opencv_threw([&] { matrix_of(matrix) = cv::Mat::zeros(int(cy), int(cx), int(type)); });
}

bool convert_matrix(const void *source, void *target, CODEC_CONVERSION kind) noexcept {
    return opencv_threw([&] {
        const cv::Mat &rax = matrix_of(source);
        cv::Mat &rbx = matrix_of(target);
        if (kind == CODEC_CONVERSION::GRAY_TO_BGR)
            cv::cvtColor(rax, rbx, cv::COLOR_GRAY2BGR);
        else if (kind == CODEC_CONVERSION::BGRA_TO_BGR)
            cv::cvtColor(rax, rbx, cv::COLOR_BGRA2BGR);
        else
            rax.convertTo(rbx, CV_8UC3, 1.0, 0.0);
    });
}

bool encode_matrix(const void *matrix, const char *extension, const int *options, std::int64_t count,
                   void **encoded, bool *done) noexcept {
    *encoded = nullptr;
    *done = false;
    std::vector<unsigned char> *rax = nullptr;
    const bool threw = opencv_threw([&] {
        const cv::Mat &holder = matrix_of(matrix);
        rax = new std::vector<unsigned char>();
        // Room for the pixels as they are: the encoders append as they go, and a buffer that
        // grows while 100 MB are encoded costs as much as writing the file.
        rax->reserve(holder.total() * holder.elemSize() + 4096);
        const std::vector<int> parameters(options, options + count);
        *done = cv::imencode(extension, holder, *rax, parameters);
    });
    if (threw) {
        delete rax;
        *done = false;
        return true;
    }
    *encoded = rax;
    return false;
}

const unsigned char *encoded_data(const void *encoded, std::int64_t *len) noexcept {
    const auto &rax = *static_cast<const std::vector<unsigned char> *>(encoded);
    *len = std::int64_t(rax.size());
    return rax.data();
}

void free_encoded(void *encoded) noexcept { delete static_cast<std::vector<unsigned char> *>(encoded); }

std::int64_t take_messages(char *text, std::int64_t capacity) noexcept {
    const std::lock_guard<std::mutex> guard(codec_lock());
    std::string &store = message_store();
    const std::int64_t len = std::min(capacity, std::int64_t(store.size()));
    if (len > 0)
        std::memcpy(text, store.data(), std::size_t(len));
    store.clear();
    return len;
}

constexpr ZANO::Private::IMAGE_CODEC kCodec{
    ZANO::Private::IMAGE_CODEC_VERSION,
    make_matrix,
    free_matrix,
    layout_of,
    share_matrix,
    move_matrix,
    decode_matrix,
    read_matrix,
    zero_matrix,
    convert_matrix,
    encode_matrix,
    encoded_data,
    free_encoded,
    take_messages,
};
} // namespace

extern "C" __attribute__((visibility("default"))) const ZANO::Private::IMAGE_CODEC *
zano_image_codec() noexcept {
    return &kCodec;
}
