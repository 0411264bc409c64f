// What the split pays to learn a capture image's size: the header read of
// Image<T>::load_data_file_size against the full load it stands in for, on a 5472x3648 colour
// JPEG with sensor-like content, with and without 60 KB of camera segments before its frame.
#include "zano_filesystem.hpp"
#include "zano_images.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using Colour = ZANO::Array<unsigned char, ZANO::ARGC<3>>;

ZANO::String<char> text_of(const std::string &text) { return ZANO::String<char>(text.c_str()); }

// The files of the run, written once: smooth surfaces with noise compress like a photograph.
class Files {
public:
    Files()
        : mFolder(std::filesystem::temp_directory_path() /
                  ("image_size_bench." + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(mFolder);
        ZANO::Image<Colour> image;
        image.load_data(5472, 3648);
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (std::int64_t y = 0; y < image.cy(); y++)
            for (std::int64_t x = 0; x < image.cx(); x++) {
                Colour &pixel = image.get(y, x);
                pixel[0] = static_cast<unsigned char>(
                    std::clamp(128 + 90 * std::sin(x * 0.002) + noise(random), 0.0, 255.0));
                pixel[1] = static_cast<unsigned char>(
                    std::clamp(128 + 90 * std::cos(y * 0.003) + noise(random), 0.0, 255.0));
                pixel[2] =
                    static_cast<unsigned char>(std::clamp((x + y) / 64 % 256 + noise(random), 0.0, 255.0));
            }
        image.save_data_file(text_of(plain()), ZANO::AnyRef<void>());
        // The camera's segments go right after the start marker.
        const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-2>> jpeg =
            ZANO::FileSystemProc::load_file(text_of(plain()));
        std::string bytes(reinterpret_cast<const char *>(jpeg.mBuffer), std::size_t(jpeg.size()));
        std::string segment = "\xFF\xE1";
        segment += char((60000 + 2) >> 8);
        segment += char((60000 + 2) & 0xFF);
        segment += "Exif" + std::string(60000 - 4, '\0');
        bytes.insert(2, segment);
        std::FILE *out = std::fopen(camera().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    ~Files() { std::filesystem::remove_all(mFolder); }

    std::string plain() const { return (mFolder / "plain.jpg").string(); }
    std::string camera() const { return (mFolder / "camera.jpg").string(); }

private:
    std::filesystem::path mFolder;
};

const Files &files() {
    static const Files ret;
    return ret;
}

void BM_FullLoad(benchmark::State &state) {
    const ZANO::String<char> path = text_of(files().plain());
    for (auto _ : state) {
        ZANO::Image<Colour> image;
        image.load_data_file(path);
        benchmark::DoNotOptimize(image.cx());
    }
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);

void BM_HeaderSize(benchmark::State &state) {
    const ZANO::String<char> path = text_of(state.range(0) == 0 ? files().plain() : files().camera());
    for (auto _ : state) {
        const ZANO::Array<std::int64_t, ZANO::ARGC<2>> size = ZANO::Image<Colour>::load_data_file_size(path);
        benchmark::DoNotOptimize(size[0]);
    }
}
BENCHMARK(BM_HeaderSize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
