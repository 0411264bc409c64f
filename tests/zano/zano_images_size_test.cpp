// The size of an image file from its header: always what a full load gives, refusals included.
#include "zano_images.hpp"
#include "zano_runtime.hpp"

#include "failure_text.hpp"
#include "image_file_testing.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using zano_test::failure_text;
using zano_test::ScratchFolder;
using zano_test::text_of;
using Colour = ZANO::Array<unsigned char, ZANO::ARGC<3>>;
using ColourImage = ZANO::Image<Colour>;
using DepthImage = ZANO::Image<unsigned short>;

template <class T> std::string loaded_size(const std::string &path) {
    ZANO::Image<T> image;
    image.load_data_file(text_of(path));
    return std::to_string(image.cx()) + "x" + std::to_string(image.cy());
}

template <class T> std::string probed_size(const std::string &path) {
    const ZANO::Array<std::int64_t, ZANO::ARGC<2>> size = ZANO::Image<T>::load_data_file_size(text_of(path));
    return std::to_string(size[0]) + "x" + std::to_string(size[1]);
}

template <class T> void save_image(const std::string &path, const std::int64_t &cx, const std::int64_t &cy) {
    ZANO::Image<T> image;
    image.load_data(cx, cy);
    image.save_data_file(text_of(path), ZANO::AnyRef<void>());
}

// Shows that every kind of file a capture may hold gets the size a full load gives: headers read
// directly (grey and colour JPEGs, frame headers behind large segments, PNGs) and files loaded
// whole (BMP). EXIF orientation changes nothing, as the loader leaves it aside.
TEST(ImageSize, EqualsTheSizeOfAFullLoad) {
    const ScratchFolder scratch;
    const std::string jpeg = zano_test::grey_jpeg(40, 30);
    const struct {
        const char *mName;
        std::string mContent;
        const char *mSize;
    } kFiles[] = {
        {"sensor.jpg", zano_test::grey_jpeg(5472, 3648), "5472x3648"},
        {"odd.jpg", zano_test::grey_jpeg(13, 7, -90), "13x7"},
        {"rotated.jpg", zano_test::with_exif_orientation(jpeg, 6), "40x30"},
        {"mirrored.jpg", zano_test::with_exif_orientation(jpeg, 5), "40x30"},
        {"far.jpg", zano_test::with_app_segments(jpeg, 5, 60000), "40x30"},
    };
    for (const auto &file : kFiles) {
        zano_test::write_file(scratch.at(file.mName), file.mContent);
        EXPECT_EQ(loaded_size<Colour>(scratch.at(file.mName)), file.mSize) << file.mName;
        EXPECT_EQ(probed_size<Colour>(scratch.at(file.mName)), file.mSize) << file.mName;
    }
    save_image<Colour>(scratch.at("colour.jpg"), 33, 21);
    save_image<Colour>(scratch.at("colour.png"), 33, 21);
    save_image<Colour>(scratch.at("colour.bmp"), 33, 21);
    save_image<unsigned short>(scratch.at("depth.png"), 17, 9);
    for (const char *name : {"colour.jpg", "colour.png", "colour.bmp", "depth.png"})
        EXPECT_EQ(probed_size<Colour>(scratch.at(name)), loaded_size<Colour>(scratch.at(name))) << name;
    EXPECT_EQ(probed_size<unsigned short>(scratch.at("depth.png")), "17x9");
    // A file the caller found a moment ago gives the same size, without a test of its own.
    for (const char *name : {"sensor.jpg", "colour.png", "colour.bmp"}) {
        const ZANO::Array<std::int64_t, ZANO::ARGC<2>> size =
            ColourImage::load_data_file_size(text_of(scratch.at(name)), true);
        EXPECT_EQ(std::to_string(size[0]) + "x" + std::to_string(size[1]),
                  probed_size<Colour>(scratch.at(name)))
            << name;
    }
    // One gone since still fails: its header cannot be read.
    zano_test::captured_output([&] {
        EXPECT_NE(
            failure_text([&] { ColourImage::load_data_file_size(text_of(scratch.at("gone.jpg")), true); }),
            "");
    });
}

// Shows that what the loader refuses, the probe refuses with the same check: no file, a folder,
// no image, a header cut short, a PNG whose header fails its CRC, and a depth map that is none.
TEST(ImageSize, RefusesWhatTheLoaderRefuses) {
    const ScratchFolder scratch;
    const std::string jpeg = zano_test::grey_jpeg(40, 30);
    std::string bad_crc;
    {
        save_image<Colour>(scratch.at("good.png"), 8, 8);
        bad_crc = zano_test::read_text(scratch.at("good.png"));
        bad_crc[29] = char(bad_crc[29] ^ 0x5A);
    }
    zano_test::write_file(scratch.at("text.jpg"), "not an image");
    zano_test::write_file(scratch.at("cut.jpg"), jpeg.substr(0, 40));
    zano_test::write_file(scratch.at("crc.png"), bad_crc);
    for (const char *name : {"missing.jpg", "", "text.jpg", "cut.jpg", "crc.png"}) {
        const std::string path = scratch.at(name);
        const std::string loader = failure_text([&] { loaded_size<Colour>(path); });
        EXPECT_NE(loader, "") << name;
        EXPECT_EQ(failure_text([&] { probed_size<Colour>(path); }), loader) << name;
    }
    zano_test::write_file(scratch.at("grey.jpg"), jpeg);
    for (const char *name : {"grey.jpg", "good.png"}) {
        const std::string path = scratch.at(name);
        const std::string loader = failure_text([&] { loaded_size<unsigned short>(path); });
        EXPECT_NE(loader, "") << name;
        EXPECT_EQ(failure_text([&] { probed_size<unsigned short>(path); }), loader) << name;
    }
}

// Shows that a file the probe or the loader cannot use is named first, on one ERROR line with
// the same reason from both: the system's where it refused the file, else what the decoder made
// of it; the check that fails after it is the one each failed before.
TEST(ImageSize, RefusalsNameTheFileAndTheReason) {
    const ScratchFolder scratch;
    const std::string jpeg = zano_test::grey_jpeg(40, 30);
    std::filesystem::create_directory(scratch.at("folder.jpg"));
    zano_test::write_file(scratch.at("empty.jpg"), "");
    zano_test::write_file(scratch.at("cut.jpg"), jpeg.substr(0, 40));
    zano_test::write_file(scratch.at("text.jpg"), "not an image");
    zano_test::write_file(scratch.at("two.pam"), zano_test::grey_alpha_pam(4, 3));
    zano_test::write_file(scratch.at("grey.jpg"), jpeg);
    save_image<Colour>(scratch.at("colour.png"), 8, 8);
    zano_test::write_file(scratch.at("locked.jpg"), jpeg);
    std::filesystem::permissions(scratch.at("locked.jpg"), std::filesystem::perms::none);
    const char *const kNoImage = "!rax.empty ()";
    const char *const kDepthType = "rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3))";
    const struct {
        const char *mName;
        bool mDepth;
        const char *mReason;
        const char *mCheck;
        // The probe's own check, where it meets the refusal before the loader.
        const char *mProbeCheck;
    } kCases[] = {
        {"missing.jpg", false, "No such file or directory", kNoImage, kNoImage},
        {"folder.jpg", false, "not a regular file", kNoImage, kNoImage},
        {"empty.jpg", false, "not a readable image", kNoImage, kNoImage},
        {"cut.jpg", false, "not a readable image", kNoImage, kNoImage},
        {"text.jpg", false, "not a readable image", kNoImage, kNoImage},
        {"two.pam", false, "2 channels of 8 bits, a colour image needs 1, 3 or 4 channels", "false", "false"},
        // Run by another user than the superuser, whom no permission refuses.
        {"locked.jpg", false, "Permission denied", kNoImage, "me != nullptr"},
        {"missing.png", true, "No such file or directory", kNoImage, kNoImage},
        {"folder.jpg", true, "not a regular file", kNoImage, kNoImage},
        {"grey.jpg", true, "1 channel of 8 bits, a depth map needs 1 channel of 16 bits", kDepthType,
         kDepthType},
        {"colour.png", true, "3 channels of 8 bits, a depth map needs 1 channel of 16 bits", kDepthType,
         kDepthType},
    };
    for (const auto &c : kCases) {
        if (std::string(c.mName) == "locked.jpg" && ::geteuid() == 0)
            continue;
        const std::string path = scratch.at(c.mName);
        const auto load = [&] {
            return c.mDepth ? loaded_size<unsigned short>(path) : loaded_size<Colour>(path);
        };
        const auto probe = [&] {
            return c.mDepth ? probed_size<unsigned short>(path) : probed_size<Colour>(path);
        };
        std::string loader;
        std::string prober;
        EXPECT_EQ(zano_test::captured_output([&] { loader = failure_text(load); }),
                  path + " : " + c.mReason + "\n")
            << c.mName;
        EXPECT_EQ(zano_test::captured_output([&] { prober = failure_text(probe); }),
                  path + " : " + c.mReason + "\n")
            << c.mName;
        EXPECT_EQ(zano_test::expression_of(loader), c.mCheck) << c.mName;
        EXPECT_EQ(zano_test::expression_of(prober), c.mProbeCheck) << c.mName;
    }
    // Images that serve print nothing.
    EXPECT_EQ(
        zano_test::captured_output([&] { EXPECT_EQ(probed_size<Colour>(scratch.at("grey.jpg")), "40x30"); }),
        "");
    EXPECT_EQ(
        zano_test::captured_output([&] { EXPECT_EQ(loaded_size<Colour>(scratch.at("colour.png")), "8x8"); }),
        "");
}

// The codec module by the path the foundation opens it from, so that a module the process has
// loaded is found whatever the loader's search path.
bool codecs_loaded() {
    void *const module = ::dlopen(ZANO_CODEC_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        ::dlclose(module);
    return module != nullptr;
}

// Shows that header reads and the refusal of a broken header never open the codec module (asked
// in a child, whose module list is its own and where a full load then finds it opened), and that
// nothing reaches standard error: what the codecs say of a file they do decode (a PNG cut inside
// its pixels) is a line of the console log. Nothing before the child loads the codecs.
TEST(ImageSize, BrokenHeadersAreRefusedWithoutTheCodecs) {
    if (codecs_loaded())
        GTEST_SKIP() << "an earlier test of this process loaded the codecs; run this test alone";
    const ScratchFolder scratch;
    const std::string jpeg = zano_test::grey_jpeg(40, 30);
    const std::string png = zano_test::colour_png(64, 64);
    std::string bad_crc = png;
    bad_crc[29] = char(bad_crc[29] ^ 0x5A);
    zano_test::write_file(scratch.at("good.png"), png);
    zano_test::write_file(scratch.at("grey.jpg"), jpeg);
    zano_test::write_file(scratch.at("cut.jpg"), jpeg.substr(0, 40));
    zano_test::write_file(scratch.at("crc.png"), bad_crc);
    zano_test::write_file(scratch.at("signature.png"), png.substr(0, 20));
    zano_test::write_file(scratch.at("pixels.png"), png.substr(0, 45));
    const int probed = zano_test::exit_code_in_child([&] {
        int failures = 0;
        const std::string error = zano_test::captured_error([&] {
            if (probed_size<Colour>(scratch.at("grey.jpg")) != "40x30")
                failures |= 1;
            for (const char *name : {"missing.jpg", "cut.jpg", "crc.png", "signature.png"})
                if (failure_text([&] { probed_size<Colour>(scratch.at(name)); }).find("!rax.empty ()") ==
                    std::string::npos)
                    failures |= 2;
        });
        if (!error.empty())
            failures |= 4;
        if (codecs_loaded())
            failures |= 8;
        if (loaded_size<Colour>(scratch.at("good.png")) != "64x64" || !codecs_loaded())
            failures |= 16;
        return failures;
    });
    EXPECT_EQ(probed, 0);

    auto &console = ZANO::Singleton<ZANO::ConsoleService>::instance().mSelf;
    console.link(scratch.text(""));
    std::string failure;
    const std::string error = zano_test::captured_error(
        [&] { failure = failure_text([&] { loaded_size<Colour>(scratch.at("pixels.png")); }); });
    console.link(ZANO::String<char>());
    EXPECT_NE(failure.find("!rax.empty ()"), std::string::npos) << failure;
    EXPECT_EQ(error, "");
    EXPECT_NE(zano_test::read_text(scratch.at("console.log")).find("][CODEC] : libpng error"),
              std::string::npos);
}

} // namespace
