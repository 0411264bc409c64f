// The image types against plain OpenCV on capture-sized files: a 4096x2048 16-bit depth PNG and
// an 8192x4096 colour JPEG, each loaded from and saved to a file.
#include "zano_images.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Colour = ZANO::Array<unsigned char, ZANO::ARGC<3>>;

// Smooth surfaces with sensor noise: a synthetic image compresses like a real one only with both.
cv::Mat depth_scene() {
    // The fixed seed gives the same noise in each run, so the compressed file and the work of
    // decoding it don't change between runs.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 40.0f);
    cv::Mat ret(2048, 4096, CV_16UC1);
    // The two waves keep the depth between 3000 and 13000, far inside the 16-bit range even with
    // noise of deviation 40.
    for (int y = 0; y < ret.rows; y++)
        for (int x = 0; x < ret.cols; x++)
            ret.at<unsigned short>(y, x) = cv::saturate_cast<unsigned short>(
                8000 + 3000 * std::sin(x * 0.003) + 2000 * std::cos(y * 0.005) + noise(random));
    return ret;
}

cv::Mat colour_scene() {
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    // Eight bits and three channels per pixel, which the Vec3b access below relies on.
    cv::Mat ret(4096, 8192, CV_8UC3);
    // The first two channels swing between 38 and 218. The third is a ramp that rises by one every
    // 64 pixels along x + y, up to (8191 + 4095) / 64 = 191; near 0 the noise can go negative,
    // which saturate_cast clamps to 0.
    for (int y = 0; y < ret.rows; y++)
        for (int x = 0; x < ret.cols; x++)
            ret.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<unsigned char>(128 + 90 * std::sin(x * 0.002) + noise(random)),
                          cv::saturate_cast<unsigned char>(128 + 90 * std::cos(y * 0.003) + noise(random)),
                          cv::saturate_cast<unsigned char>((x + y) / 64 % 256 + noise(random)));
    return ret;
}

// One folder for the run, with both inputs written once.
class Scene {
public:
    Scene() : mFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "images_bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        // This has to be set before the images are written, as depth_png and colour_jpg build
        // their paths from it.
        mFolder = pattern + "/";
        // imwrite picks the format from the file extension. If either input can't be written the
        // run aborts, since every benchmark below reads one of them.
        if (!cv::imwrite(depth_png(), depth_scene()) || !cv::imwrite(colour_jpg(), colour_scene()))
            std::abort();
    }

    ~Scene() {
        // Taking the error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string depth_png() const { return mFolder + "depth.png"; }
    std::string colour_jpg() const { return mFolder + "colour.jpg"; }
    std::string at(const std::string &name) const { return mFolder + name; }

private:
    std::string mFolder;
};

const Scene &scene() {
    // The first call generates and writes both images, even for a benchmark that needs one. Every
    // benchmark calls scene() ahead of its loop, so this cost stays out of the timings.
    static const Scene ret;
    return ret;
}

void BM_DepthPngLoad_OpenCV(benchmark::State &state) {
    const std::string path = scene().depth_png();
    for (auto _ : state) {
        // IMREAD_UNCHANGED keeps the 16-bit single channel, where the default flag would convert
        // to 8-bit colour. The Mat is new in each iteration, so its allocation and release are
        // timed too.
        cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
        benchmark::DoNotOptimize(image.data);
    }
}

void BM_DepthPngLoad_Image(benchmark::State &state) {
    const ZANO::String<char> path(scene().depth_png().c_str());
    for (auto _ : state) {
        // Made inside the loop like the Mat of the OpenCV side, so that both pay for a fresh image
        // each time.
        ZANO::Image<unsigned short> image;
        image.load_data_file(path);
        benchmark::DoNotOptimize(image.get(0, 0));
    }
}

void BM_DepthPngSave_OpenCV(benchmark::State &state) {
    // Loaded once ahead of the loop, so only encoding and writing are timed.
    const cv::Mat image = cv::imread(scene().depth_png(), cv::IMREAD_UNCHANGED);
    const std::string path = scene().at("depth_out_opencv.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imwrite(path, image));
}

void BM_DepthPngSave_Image(benchmark::State &state) {
    // Starts from the same file as the OpenCV save but writes to a name of its own, so neither
    // side touches the other's output. From the second iteration on, each save meets the file of
    // the one before.
    ZANO::Image<unsigned short> image;
    image.load_data_file(ZANO::String<char>(scene().depth_png().c_str()));
    const ZANO::String<char> path(scene().at("depth_out_image.png").c_str());
    const ZANO::AnyRef<void> none;
    for (auto _ : state)
        image.save_data_file(path, none);
}

void BM_ColourJpegLoad_OpenCV(benchmark::State &state) {
    const std::string path = scene().colour_jpg();
    for (auto _ : state) {
        cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
        benchmark::DoNotOptimize(image.data);
    }
}

void BM_ColourJpegLoad_Image(benchmark::State &state) {
    const ZANO::String<char> path(scene().colour_jpg().c_str());
    for (auto _ : state) {
        ZANO::Image<Colour> image;
        image.load_data_file(path);
        benchmark::DoNotOptimize(image.get(0, 0));
    }
}

void BM_ColourJpegSave_OpenCV(benchmark::State &state) {
    // The pixels come from the decoded JPEG and not straight from colour_scene. Both colour saves
    // load that same file, so they encode an image that has been through JPEG once already.
    const cv::Mat image = cv::imread(scene().colour_jpg(), cv::IMREAD_UNCHANGED);
    const std::string path = scene().at("colour_out_opencv.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imwrite(path, image));
}

void BM_ColourJpegSave_Image(benchmark::State &state) {
    ZANO::Image<Colour> image;
    image.load_data_file(ZANO::String<char>(scene().colour_jpg().c_str()));
    const ZANO::String<char> path(scene().at("colour_out_image.jpg").c_str());
    const ZANO::AnyRef<void> none;
    for (auto _ : state)
        image.save_data_file(path, none);
}

// Needs at least one time, as the smallest element of an empty list can't be read; the repetitions
// set below supply five.
double fastest(const std::vector<double> &times) { return *std::min_element(times.begin(), times.end()); }

// The fastest of five runs is the figure to compare: other work on the machine only ever adds
// time. On a busy machine run with --benchmark_enable_random_interleaving=true, so that drift
// hits both sides of a pair alike.
void ImageArguments(benchmark::internal::Benchmark *bench) {
    // Each repetition runs for about a second at least, so one benchmark takes five seconds or
    // more. The smallest time is reported as an extra row named "min".
    bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ComputeStatistics("min", fastest);
}

// Each OpenCV benchmark is registered right before its Image counterpart, so by default the two
// sides of a pair run one after the other.
BENCHMARK(BM_DepthPngLoad_OpenCV)->Apply(ImageArguments);
BENCHMARK(BM_DepthPngLoad_Image)->Apply(ImageArguments);
BENCHMARK(BM_DepthPngSave_OpenCV)->Apply(ImageArguments);
BENCHMARK(BM_DepthPngSave_Image)->Apply(ImageArguments);
BENCHMARK(BM_ColourJpegLoad_OpenCV)->Apply(ImageArguments);
BENCHMARK(BM_ColourJpegLoad_Image)->Apply(ImageArguments);
BENCHMARK(BM_ColourJpegSave_OpenCV)->Apply(ImageArguments);
BENCHMARK(BM_ColourJpegSave_Image)->Apply(ImageArguments);

} // namespace
