// What the depth variants share, over every type of the group: the first depth map, which the
// types with a panorama size open for its size and the point-cloud types only copy.
#include "panoramic_testing.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace split_test;

const char *const kConsistency = "QORAL_Common/ConsistencyProc.cpp";
const char *const kDepthType = "rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3))";

// An 8-bit colour PNG of the size a depth map must have.
std::string colour_png() {
    const ScratchFolder scratch;
    ZANO::Image<ZANO::Array<unsigned char, ZANO::ARGC<3>>> image;
    image.load_data(2048, 1024);
    image.save_data_file(scratch.text("colour.png"), ZANO::AnyRef<void>());
    return read_text(scratch.at("colour.png"));
}

// Shows that a first depth map the panorama size cannot come from ends the run with an ERROR
// line naming it and the reason, as the last console line, then the loader's check as before: a
// missing map, a folder in its place, an empty file, a cut header, no image, 8-bit colour. The
// point-cloud types only copy their maps: they test the file's existence and take any bytes.
TEST(DepthProc, FirstDepthMapsTheSizeCannotComeFromAreNamed) {
    const std::vector<IMAGE_REFUSAL> cases = image_refusals(
        OnePointScene::depth_map().substr(0, 20),
        {"colour", IMAGE_REFUSAL::BYTES, colour_png(),
         "3 channels of 8 bits, a depth map needs 1 channel of 16 bits", kDepthType, "check_type"});
    for (const POINT_FILES &files : kPointFiles) {
        if (files.mDepthMap < 0)
            continue;
        for (const IMAGE_REFUSAL &c : cases) {
            const OnePointScene scene(files);
            const std::string map = scene.refuse_entry(files.mDepthMap, c);
            const RUN ran = scene.run();
            const std::string label = std::to_string(files.mType) + " " + c.mCase;
            if (!files.mDepthMapOpened && c.mFile == IMAGE_REFUSAL::BYTES) {
                ASSERT_EQ(ran.mFailure, "") << label << ran.mOutput;
                EXPECT_EQ(scene.read("caches/depthmap/0.png"), c.mBytes) << label;
                continue;
            }
            if (!files.mDepthMapOpened) {
                EXPECT_TRUE(ends_with_lines(ran.mOutput, "missing file : " + map)) << label << "\n"
                                                                                   << ran.mOutput;
                EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistency)) << label;
                continue;
            }
            EXPECT_TRUE(ends_with_lines(ran.mOutput, "CON_mPanoramaResolution\n" + map + " : " + c.mReason))
                << label << "\n"
                << ran.mOutput;
            EXPECT_TRUE(is_check(ran.mFailure, c.mCheck, c.mFunction, kImagesSource))
                << label << ran.mFailure;
            EXPECT_FALSE(scene.exists("caches/split_data.json")) << label;
            EXPECT_FALSE(scene.exists("caches/depthmap/0.png")) << label;
        }
    }
}

} // namespace
