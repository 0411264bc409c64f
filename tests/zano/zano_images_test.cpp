/*
 * Checks loading, saving and zero-filling of 16-bit depth images and three-channel 8-bit colour
 * images against pixels that OpenCV itself wrote or read. The tests build a synthetic pattern,
 * pass it through a scratch folder or a byte buffer, and compare size, type and values afterwards.
 * Refusals are caught as text, from which the failed expression, and in places its function and
 * source path, are matched literally. Several tests load a good image first and then provoke
 * failures on the same object, so the order of calls within them matters: the later assertions
 * show that the earlier content survived.
 */
#include "zano_images.hpp"

#include "failure_text.hpp"
#include "image_file_testing.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using zano_test::expression_of;
using zano_test::failure_text;
using zano_test::grey_alpha_pam;
using zano_test::is_check;
using zano_test::ScratchFolder;
using Colour = ZANO::Array<unsigned char, ZANO::ARGC<3>>;
using DepthImage = ZANO::Image<unsigned short>;
using ColourImage = ZANO::Image<Colour>;
using Bytes = ZANO::Buffer<unsigned char, ZANO::ARGC<-2>>;

// Expected source path of a failed check, compared as text along with the expression and function
// name, so moving the checks to another source changes what these tests must expect.
const char *const kImages = "dependencies/__ZANO__/zano_images_codec.cpp";
// The text of the check with OpenCV's type macro already expanded. It evaluates to (2 & 7) + (0 <<
// 3) = 2, which is CV_16UC1, but the comparison is on the characters, so spacing and brackets
// count too.
const char *const kDepthType = "rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3))";
const char *const kColourType = "rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3))";

// A 16-bit ramp that uses the top byte, so a save through 8 bits would show.
cv::Mat depth_ramp(const int &cols, const int &rows) {
    // cv::Mat takes rows before columns, the reverse of this helper's parameters; the same holds
    // for at(y, x) below and for get(y, x) of the image.
    cv::Mat ret(rows, cols, CV_16UC1);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
            ret.at<unsigned short>(y, x) = static_cast<unsigned short>((x * 977 + y * 6007) % 65536);
    // The formula gives 0 at the origin; the largest 16-bit value is put there instead, so that
    // the top of the range is tested as well.
    ret.at<unsigned short>(0, 0) = 65535;
    return ret;
}

// Gives blue, green and red different slopes, so swapped channels or swapped axes show up in a
// comparison. Values wrap at 256: x = 63 gives blue 315, stored as 59.
cv::Mat colour_pattern(const int &cols, const int &rows) {
    cv::Mat ret(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
            ret.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<unsigned char>(x * 5), static_cast<unsigned char>(y * 7),
                          static_cast<unsigned char>((x + y) * 3));
    return ret;
}

// Size and type are compared first because the element-wise comparison below throws on mismatched
// matrices. A failed imread, which yields an empty matrix, therefore compares as false against a
// real pattern instead of throwing.
bool same_pixels(const cv::Mat &a, const cv::Mat &b) {
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    // The comparison yields an 8-bit mask with as many channels as the input. countNonZero accepts
    // a single channel, hence the reshape, which lays the channels side by side; one differing
    // channel is then enough to fail.
    const cv::Mat diff = a != b;
    return cv::countNonZero(diff.reshape(1)) == 0;
}

// Reads a whole file into the buffer type that load_data takes. An empty file gives a buffer of
// size 0, which the broken-file test relies on.
Bytes bytes_of(const std::string &path) {
    const std::string content = zano_test::read_text(path);
    Bytes ret(std::int64_t(content.size()));
    for (std::size_t i = 0; i < content.size(); i++)
        ret.get(std::int64_t(i)) = static_cast<unsigned char>(content[i]);
    return ret;
}

} // namespace

// The depth path has to be exact: the image is loaded from a PNG, saved again, and the result read
// by OpenCV without conversion, so a drop to 8 bits or a change of type fails the comparison.
TEST(Image, DepthPngLoadsAndSavesBackExactly) {
    const ScratchFolder folder;
    const cv::Mat ramp = depth_ramp(37, 23);
    ASSERT_TRUE(cv::imwrite(folder.at("depth.png"), ramp));
    DepthImage image;
    image.load_data_file(folder.text("depth.png"));
    EXPECT_EQ(image.cx(), 37);
    EXPECT_EQ(image.cy(), 23);
    // The row width may exceed the visible width, so this is a lower bound and not an equality.
    EXPECT_GE(image.cw(), 37);
    EXPECT_EQ(image.get(0, 0), 65535);
    // The last pixel, row 22 and column 36: 36 * 977 + 22 * 6007 = 167326, which modulo 65536 is
    // 36254. Swapped indices would be out of range here.
    EXPECT_EQ(image.get(22, 36), ramp.at<unsigned short>(22, 36));
    image.save_data_file(folder.text("back.png"), ZANO::AnyRef<void>());
    EXPECT_TRUE(same_pixels(cv::imread(folder.at("back.png"), cv::IMREAD_UNCHANGED), ramp));
    // The separator of the other platform reads as '/'.
    std::string windows_path = folder.at("back.png");
    // Replaces the last character of path(), so it relies on path() ending with the separator that
    // stands before the file name.
    windows_path[folder.path().size() - 1] = '\\';
    DepthImage again;
    again.load_data_file(ZANO::String<char>(windows_path.c_str()));
    EXPECT_EQ(again.cx(), 37);
    // One past the last column with a valid row, then one past the last row with a valid column,
    // so that a single bound is broken at a time and the expected text is unambiguous.
    EXPECT_TRUE(is_check(failure_text([&] { image.get(0, 37); }), "x >= 0 && x < mCX", "get",
                         "dependencies/__ZANO__/zano_images.hpp"));
    EXPECT_TRUE(is_check(failure_text([&] { image.get(23, 0); }), "y >= 0 && y < mCY", "get",
                         "dependencies/__ZANO__/zano_images.hpp"));
}

TEST(Image, ColourJpegLoadsAndSavesBack) {
    const ScratchFolder folder;
    const cv::Mat pattern = colour_pattern(64, 48);
    ASSERT_TRUE(cv::imwrite(folder.at("colour.jpg"), pattern));
    ColourImage image;
    image.load_data_file(folder.text("colour.jpg"));
    EXPECT_EQ(image.cx(), 64);
    EXPECT_EQ(image.cy(), 48);
    EXPECT_EQ(image.cw(), 64);
    // JPEG is lossy, so after this second encoding just the size and type are compared, not the
    // pixels.
    image.save_data_file(folder.text("back.jpg"), ZANO::AnyRef<void>());
    const cv::Mat back = cv::imread(folder.at("back.jpg"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back.cols, 64);
    EXPECT_EQ(back.rows, 48);
    EXPECT_EQ(back.type(), CV_8UC3);
    // Through PNG the colour image comes back pixel for pixel, in blue, green, red order.
    image.save_data_file(folder.text("back.png"), ZANO::AnyRef<void>());
    const cv::Mat exact = cv::imread(folder.at("back.png"), cv::IMREAD_UNCHANGED);
    // The reference is OpenCV's decoding of the JPEG, not the pattern, because the first JPEG
    // encoding already altered the pixels.
    const cv::Mat decoded = cv::imread(folder.at("colour.jpg"), cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(same_pixels(exact, decoded));
    EXPECT_EQ(image.get(5, 9)[0], decoded.at<cv::Vec3b>(5, 9)[0]);
    EXPECT_EQ(image.get(5, 9)[2], decoded.at<cv::Vec3b>(5, 9)[2]);
}

TEST(Image, EncoderOptionsReachTheEncoder) {
    const ScratchFolder folder;
    ColourImage image;
    ASSERT_TRUE(cv::imwrite(folder.at("colour.png"), colour_pattern(96, 64)));
    image.load_data_file(folder.text("colour.png"));
    // Options are a flat list of key and value pairs, as cv::imwrite takes them.
    const auto coarse = ZANO::AnyRef<std::vector<int>>::make(std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 5});
    const auto fine = ZANO::AnyRef<std::vector<int>>::make(std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 100});
    image.save_data_file(folder.text("coarse.jpg"), coarse);
    image.save_data_file(folder.text("fine.jpg"), fine);
    // Both files hold the same pixels, so the difference in size can come from the quality setting
    // alone; ignored options would give equal sizes.
    EXPECT_LT(std::filesystem::file_size(folder.at("coarse.jpg")),
              std::filesystem::file_size(folder.at("fine.jpg")));
    // Options of another type are refused by the typed access before anything is written.
    const auto wrong = ZANO::AnyRef<char>::make('q');
    EXPECT_EQ(expression_of(failure_text([&] { image.save_data_file(folder.text("wrong.jpg"), wrong); })),
              "r1x");
    EXPECT_FALSE(std::filesystem::exists(folder.at("wrong.jpg")));
}

TEST(Image, GreyAndFourChannelFilesBecomeThreeChannels) {
    const ScratchFolder folder;
    cv::Mat grey(3, 4, CV_8UC1);
    // Values rise by 20 in row order, so row 2, column 3 is k = 11 and holds 220, the value
    // expected in all three channels later.
    for (int k = 0; k < 12; k++)
        grey.at<unsigned char>(k / 4, k % 4) = static_cast<unsigned char>(k * 20);
    ASSERT_TRUE(cv::imwrite(folder.at("grey.png"), grey));
    // Alpha is 0 on purpose: blending or premultiplying by it would turn the colours black,
    // whereas the test expects 10, 20, 30 untouched.
    cv::Mat bgra(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    ASSERT_TRUE(cv::imwrite(folder.at("bgra.png"), bgra));
    // 16-bit colour is saturated into 8 bits, not scaled.
    cv::Mat wide(3, 4, CV_16UC3, cv::Scalar(100, 300, 65535));
    ASSERT_TRUE(cv::imwrite(folder.at("wide.png"), wide));

    ColourImage image;
    image.load_data_file(folder.text("grey.png"));
    EXPECT_EQ(image.cx(), 4);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(image.get(2, 3)[k], 220) << k;
    image.load_data_file(folder.text("bgra.png"));
    EXPECT_EQ(image.get(1, 1)[0], 10);
    EXPECT_EQ(image.get(1, 1)[1], 20);
    EXPECT_EQ(image.get(1, 1)[2], 30);
    image.load_data_file(folder.text("wide.png"));
    EXPECT_EQ(image.get(0, 0)[0], 100);
    EXPECT_EQ(image.get(0, 0)[1], 255);
    EXPECT_EQ(image.get(0, 0)[2], 255);
    image.save_data_file(folder.text("three.png"), ZANO::AnyRef<void>());
    EXPECT_EQ(cv::imread(folder.at("three.png"), cv::IMREAD_UNCHANGED).type(), CV_8UC3);
}

TEST(Image, WrongKindFailsAndKeepsTheImage) {
    const ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.at("colour.png"), colour_pattern(8, 6)));
    ASSERT_TRUE(cv::imwrite(folder.at("grey8.png"), cv::Mat(5, 5, CV_8UC1, cv::Scalar(1))));
    ASSERT_TRUE(cv::imwrite(folder.at("depth.png"), depth_ramp(7, 3)));
    folder.put("two.pam", grey_alpha_pam(4, 3));

    // Loaded once with good data; the refused loads that follow act on this same object, and its
    // size and last pixel are checked afterwards. The 8-bit grey file has the right channel count
    // and is refused for its depth.
    DepthImage depth;
    depth.load_data_file(folder.text("depth.png"));
    for (const char *name : {"colour.png", "grey8.png"})
        EXPECT_TRUE(is_check(failure_text([&] { depth.load_data_file(folder.text(name)); }), kDepthType,
                             "check_type", kImages))
            << name;
    EXPECT_EQ(depth.cx(), 7);
    EXPECT_EQ(depth.get(2, 6), depth_ramp(7, 3).at<unsigned short>(2, 6));

    ColourImage colour;
    colour.load_data_file(folder.text("colour.png"));
    // Two channels have no conversion to colour. The file and the in-memory route both end in the
    // same check of the same function, which keeps their refusals alike.
    EXPECT_TRUE(is_check(failure_text([&] { colour.load_data_file(folder.text("two.pam")); }), "false",
                         "take", kImages));
    EXPECT_TRUE(is_check(failure_text([&] { colour.load_data(bytes_of(folder.at("two.pam"))); }), "false",
                         "take", kImages));
    EXPECT_EQ(colour.cx(), 8);
    // Row 5, column 7 is the last pixel of the 8x6 pattern, with blue 7 * 5 = 35.
    EXPECT_EQ(colour.get(5, 7)[0], colour_pattern(8, 6).at<cv::Vec3b>(5, 7)[0]);
}

TEST(Image, BrokenFilesFailChecks) {
    const ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.at("depth.png"), depth_ramp(200, 100)));
    ASSERT_TRUE(cv::imwrite(folder.at("colour.jpg"), colour_pattern(200, 100)));
    const std::string png = zano_test::read_text(folder.at("depth.png"));
    const std::string jpg = zano_test::read_text(folder.at("colour.jpg"));
    folder.put("half.png", png.substr(0, png.size() / 2));
    // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep the stated size
    // intact but hold no complete chunk of pixels.
    folder.put("header.png", png.substr(0, 40));
    folder.put("half.jpg", jpg.substr(0, jpg.size() / 2));
    std::string scrambled = jpg;
    // XOR with a non-zero constant changes each byte it touches, and starting at 200 leaves the
    // beginning of the file as it was.
    for (std::size_t i = 200; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    folder.put("scrambled.jpg", scrambled);
    folder.put("noise.png", std::string(1000, '\x17'));
    folder.put("empty.png", "");
    std::filesystem::create_directory(folder.at("folder.png"));

    // Some decoders give up (an empty result), others keep the rows they could read. Either the
    // load fails a check (failure_text lets any other exception through to fail the test) or it
    // gives a whole image of the stated size.
    const auto whole_or_failed = [](auto &image, auto &&load) {
        // The load must run before the size is read. An empty text means it succeeded, and then
        // the full 200x100 is required; after a failure the size is not looked at.
        const std::string text = failure_text(load);
        return !text.empty() || (image.cx() == 200 && image.cy() == 100);
    };
    const char *const kNames[] = {"half.png",   "header.png",  "noise.png", "empty.png",
                                  "folder.png", "missing.png", "half.jpg",  "scrambled.jpg"};
    for (const char *name : kNames) {
        DepthImage depth;
        EXPECT_TRUE(whole_or_failed(depth, [&] { depth.load_data_file(folder.text(name)); })) << name;
        ColourImage colour;
        EXPECT_TRUE(whole_or_failed(colour, [&] { colour.load_data_file(folder.text(name)); })) << name;
        // A folder and a missing file have no bytes to read, so the in-memory load takes the empty
        // file in their place.
        const std::string bytes_from = std::string(name) == "folder.png" || std::string(name) == "missing.png"
                                           ? std::string("empty.png")
                                           : std::string(name);
        ColourImage decoded;
        EXPECT_TRUE(whole_or_failed(decoded, [&] { decoded.load_data(bytes_of(folder.at(bytes_from))); }))
            << name;
    }
    // These names must fail with an empty decode result. The half files and the scrambled one are
    // left out because decoders may keep part of them.
    for (const char *name : {"noise.png", "empty.png", "folder.png", "missing.png", "header.png"}) {
        DepthImage depth;
        EXPECT_TRUE(is_check(failure_text([&] { depth.load_data_file(folder.text(name)); }), "!rax.empty ()",
                             "load_data_file", kImages))
            << name;
    }
    ColourImage colour;
    EXPECT_TRUE(
        is_check(failure_text([&] { colour.load_data(Bytes()); }), "!rax.empty ()", "load_data", kImages));
}

TEST(Image, EmptyPathFailsBeforeOpenCv) {
    DepthImage depth;
    // The two image types refuse an empty path at different checks: depth at an index check,
    // colour at the string's length. Hence the differing expected texts.
    EXPECT_EQ(expression_of(failure_text([&] { depth.load_data_file(ZANO::String<char>()); })),
              "index >= 0 && index < size ()");
    ColourImage colour;
    EXPECT_EQ(expression_of(failure_text([&] { colour.load_data_file(ZANO::String<char>()); })),
              "mString.size () > 0");
    EXPECT_EQ(expression_of(
                  failure_text([&] { colour.save_data_file(ZANO::String<char>(), ZANO::AnyRef<void>()); })),
              "mString.size () > 0");
}

TEST(Image, ZeroImages) {
    DepthImage depth;
    // Creates a zero-filled image of the given width and height. The write below goes through the
    // reference that get returns, so reading the pixel again must show 9.
    depth.load_data(640, 480);
    EXPECT_EQ(depth.cx(), 640);
    EXPECT_EQ(depth.cy(), 480);
    EXPECT_EQ(depth.cw(), 640);
    EXPECT_EQ(depth.get(479, 639), 0);
    depth.get(479, 639) = 9;
    EXPECT_EQ(depth.get(479, 639), 9);

    // Width times height times pixel size decides the check. 2^40 by 0 is 0 bytes and fails as
    // empty; -1 by 480 is negative and fails the range. 2^62 by 4 would wrap to 0 in 64 bits, so
    // expecting the range check shows the overflow is noticed. -10 by -10 gives a positive 100,
    // passes the range and is refused when the matrix is created.
    const struct {
        std::int64_t cx;
        std::int64_t cy;
        const char *depth;
        const char *colour;
    } kCases[] = {
        {0, 480, "!rax.empty ()", "!rax.empty ()"},
        {640, 0, "!rax.empty ()", "!rax.empty ()"},
        {std::int64_t(1) << 40, 0, "!rax.empty ()", "!rax.empty ()"},
        {32768, 32768, "r1x >= 0 && r1x < VALUE_INTMAX", "r1x >= 0 && r1x < VAR32_MAX"},
        {-1, 480, "r1x >= 0 && r1x < VALUE_INTMAX", "r1x >= 0 && r1x < VAR32_MAX"},
        {std::int64_t(1) << 62, 4, "r1x >= 0 && r1x < VALUE_INTMAX", "r1x >= 0 && r1x < VAR32_MAX"},
        {-10, -10, "!zeros_threw", "!zeros_threw"},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(expression_of(failure_text([&] { depth.load_data(c.cx, c.cy); })), c.depth)
            << c.cx << "x" << c.cy;
        // Colour starts fresh for each case, while depth is reused, so that its 640x480 image can
        // be shown to outlast all the refusals.
        ColourImage colour;
        EXPECT_EQ(expression_of(failure_text([&] { colour.load_data(c.cx, c.cy); })), c.colour)
            << c.cx << "x" << c.cy;
    }
    // cx * cy * 2 = 2^31 exactly is just over the limit; one pixel less passes for colour's 3 bytes.
    EXPECT_EQ(expression_of(failure_text([&] { depth.load_data(32768, 32768); })),
              "r1x >= 0 && r1x < VALUE_INTMAX");
    EXPECT_EQ(depth.cx(), 640);
    // A moved-from image holds no implementation: every call refuses, none crashes.
    DepthImage moved(std::move(depth));
    EXPECT_EQ(moved.cx(), 640);
    EXPECT_EQ(expression_of(failure_text([&] { depth.load_data(4, 4); })), "r1x != nullptr");
    EXPECT_EQ(expression_of(failure_text([&] { depth.refresh(); })), "r1x != nullptr");
}

TEST(Image, BmpEncodingDecodesToTheSamePixels) {
    const ScratchFolder folder;
    // A width of 33 gives rows of 99 bytes, which BMP pads to 100, so an encoder or decoder that
    // mishandled the padding would shift the pixels.
    const cv::Mat pattern = colour_pattern(33, 17);
    ASSERT_TRUE(cv::imwrite(folder.at("colour.png"), pattern));
    ColourImage image;
    image.load_data_file(folder.text("colour.png"));
    Bytes bmp;
    image.save_data(bmp, ZANO::AnyRef<void>());
    ASSERT_GT(bmp.size(), 2);
    EXPECT_EQ(bmp.get(0), 'B');
    EXPECT_EQ(bmp.get(1), 'M');
    // The matrix is a view on the buffer's memory as one row of bytes, without a copy, so the
    // buffer must stay alive and unchanged while it is decoded.
    const cv::Mat decoded =
        cv::imdecode(cv::Mat(1, int(bmp.size()), CV_8UC1, bmp.mBuffer), cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(same_pixels(decoded, pattern));
    ColourImage again;
    again.load_data(bmp);
    EXPECT_EQ(again.cx(), 33);
    EXPECT_EQ(again.get(16, 32)[1], pattern.at<cv::Vec3b>(16, 32)[1]);

    DepthImage empty;
    // An image without pixels cannot be encoded. The buffer passed in still holds the earlier BMP,
    // and its first byte afterwards shows that the failure left it in place.
    EXPECT_EQ(expression_of(failure_text([&] { empty.save_data(bmp, ZANO::AnyRef<void>()); })),
              "!imencode_threw");
    EXPECT_EQ(bmp.get(0), 'B');
}

TEST(Image, FailedWritesLeaveTheOldFile) {
    const ScratchFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.at("colour.png"), colour_pattern(8, 8)));
    folder.put("keep.png", "old content");
    folder.put("keep.xyz", "old content");
    ColourImage image;
    image.load_data_file(folder.text("colour.png"));
    // No encoder is known for this extension, so encoding fails before the existing file is
    // replaced.
    EXPECT_EQ(expression_of(
                  failure_text([&] { image.save_data_file(folder.text("keep.xyz"), ZANO::AnyRef<void>()); })),
              "!imencode_threw");
    EXPECT_EQ(zano_test::read_text(folder.at("keep.xyz")), "old content");
    // Which check refuses a path in a missing folder is left open; what counts is that one does,
    // and that the folder is not created.
    EXPECT_FALSE(failure_text([&] {
                     image.save_data_file(folder.text("no/such/x.png"), ZANO::AnyRef<void>());
                 }).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.at("no")));
    ColourImage empty;
    EXPECT_FALSE(
        failure_text([&] { empty.save_data_file(folder.text("keep.png"), ZANO::AnyRef<void>()); }).empty());
    EXPECT_EQ(zano_test::read_text(folder.at("keep.png")), "old content");
    // The same path then accepts a valid image, which shows that the refusal before came from the
    // empty image and that replacing an existing file works.
    image.save_data_file(folder.text("keep.png"), ZANO::AnyRef<void>());
    EXPECT_EQ(cv::imread(folder.at("keep.png")).cols, 8);
}

TEST(Image, DescriptorsOfTheImageTypes) {
    // Compares the descriptor got through the static call with the one got through the virtual
    // call. Alignment is checked on the first argument alone, so the calls below vary the order to
    // cover both routes. The name is searched for as a substring, as the descriptor's text may
    // hold more than the type.
    const auto check = [](const ZANO::TYPEABI &twin, const ZANO::TYPEABI &virtual_abi,
                          const std::int64_t &size, const std::int64_t &align, const char *name) {
        EXPECT_EQ(twin.mName, virtual_abi.mName) << name;
        EXPECT_EQ(twin.mSize, size) << name;
        EXPECT_EQ(twin.mAlign, align) << name;
        EXPECT_EQ(virtual_abi.mSize, size) << name;
        EXPECT_NE(std::string(twin.mName).find(name), std::string::npos) << twin.mName;
    };
    using ZANO::ARGVP;
    using ZANO::Class;
    check(Class<cv::Mat>::static_type_abi(ARGVP<cv::Mat>), Class<cv::Mat>().type_abi(), sizeof(cv::Mat),
          alignof(cv::Mat), "cv::Mat");
    check(Class<std::vector<int>>().type_abi(),
          Class<std::vector<int>>::static_type_abi(ARGVP<std::vector<int>>), sizeof(std::vector<int>),
          alignof(std::vector<int>), "std::vector<int>");
    check(Class<std::vector<unsigned char>>::static_type_abi(ARGVP<std::vector<unsigned char>>),
          Class<std::vector<unsigned char>>().type_abi(), sizeof(std::vector<unsigned char>),
          alignof(std::vector<unsigned char>), "std::vector<unsigned char>");
    using DepthAbstract = DepthImage::Abstract;
    using ColourAbstract = ColourImage::Abstract;
    // The expected text says short unsigned int where the alias says unsigned short; they are the
    // same type, and the match is on the spelling.
    check(Class<DepthAbstract>().type_abi(), Class<DepthAbstract>::static_type_abi(ARGVP<DepthAbstract>),
          sizeof(DepthAbstract), alignof(DepthAbstract), "ZANO::Image<short unsigned int>::Abstract");
    check(Class<ColourAbstract>::static_type_abi(ARGVP<ColourAbstract>), Class<ColourAbstract>().type_abi(),
          sizeof(ColourAbstract), alignof(ColourAbstract),
          "ZANO::Image<ZANO::Array<unsigned char, ZANO::ARGC<3> > >::Abstract");
    // Both nested types are called Abstract, so their identifiers must differ by the enclosing
    // image type, or one could be taken for the other.
    EXPECT_NE(Class<DepthAbstract>::static_type_mid(ARGVP<DepthAbstract>),
              Class<ColourAbstract>::static_type_mid(ARGVP<ColourAbstract>));
}
