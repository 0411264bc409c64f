// What the panoramic variants share beyond their capture reader: the motion-sensor texts. The
// task-file writer and the toolkit they stand on have their own tests (task_file_writer_test.cpp,
// split_toolkit_test.cpp).
#include "panoramic_testing.hpp"

#include <filesystem>

namespace {

using namespace split_test;
using QORAL::PanoramicProc;
using QORAL::SplitToolkit;

// Shows the motion-sensor texts: saved byte for byte under the view's name, a later view of the
// same name winning, views without a text writing nothing and removing nothing.
TEST(PanoramicProc, MotionSensorTextsAreSavedAsTheyStand) {
    const ScratchFolder scratch;
    std::filesystem::create_directories(scratch.at("caches/images"));
    scratch.put("caches/images/9.txt", "kept");
    ZANO::Array<SplitToolkit::PANORAMA_VIEW> views(4);
    const char *const texts[][2] = {{"1", "a\r\nb\n"}, {"9", ""}, {"1", "later"}, {"v\xC3\xA9", "\x01\xFF"}};
    for (int i = 0; i < 4; i++) {
        views[i].mName = ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(texts[i][0]));
        views[i].mImu = ZANO::String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(texts[i][1]));
    }
    const RUN ran = run([&] { PanoramicProc::write_imu_texts(text_of(scratch.path()), views); });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(scratch.at("caches/images/1.txt")), "later");
    EXPECT_EQ(read_text(scratch.at("caches/images/9.txt")), "kept");
    EXPECT_EQ(read_text(scratch.at("caches/images/v\xC3\xA9.txt")), "\x01\xFF");
}

} // namespace
