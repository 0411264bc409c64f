// The reconstructed, single-stage and skybox split types through the qoral command: their sample
// scenes, scenes the generator makes, and the people-removal converter beside the program, run
// with its arguments whole whatever the working folder's name holds.
#include "e2e_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e_test;
using zano_test::read_text;
using zano_test::ScratchFolder;

std::string source_dir() { return std::getenv("QORAL_SOURCE_DIR"); }

std::size_t count_of(const std::string &text, const std::string &piece) {
    std::size_t ret = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ret++;
    return ret;
}

std::size_t size_of(const std::string &path) {
    return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
}

// Shows that the skybox sample scenes split with exit 0 and write their type's files (the samples
// of the other types are split in split_e2e_test).
TEST(SplitSkyboxSamples, EverySampleSceneSplits) {
    const ScratchFolder scratch;
    const struct {
        const char *mScene;
        const char *mBanner;
        std::size_t mSplitData;
        std::size_t mSkyboxEntries;
        std::size_t mImageEntries;
        std::vector<std::string> mCopies;
    } kSamples[] = {
        {"split-v8", "SplitProcess<SPLIT_V8>:", 46, 2, 0, {"5b0c0000-5b1e-4c0d-9a7e-000000000000.jpg"}},
        {"split-v28", "SplitProcess<SPLIT_V28>:", 46, 2, 2, {"5b0c0002-5b1e-4c0d-9a7e-000000000002.jpg"}},
    };
    for (const auto &sample : kSamples) {
        const std::string folder = scratch.at(sample.mScene);
        std::filesystem::copy(source_dir() + "/examples/" + sample.mScene, folder,
                              std::filesystem::copy_options::recursive);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << sample.mScene << ran.mOut << ran.mErr;
        // The shell that finds no converter says so on standard error.
        const std::string converter = std::filesystem::path(kQoral).parent_path() / "DataConverter.sh";
        EXPECT_EQ(ran.mErr, std::string(sample.mScene) == "split-v28"
                                ? "bash: " + converter + ": No such file or directory\n"
                                : std::string());
        EXPECT_EQ(ran.mOut.rfind(std::string("\n") + sample.mBanner + "\n", 0), 0u) << ran.mOut;
        EXPECT_EQ(size_of(folder + "/caches/split_data.json"), sample.mSplitData) << sample.mScene;
        EXPECT_EQ(count_of(read_text(folder + "/caches/skybox.json"), "\"uuid\":"), sample.mSkyboxEntries);
        EXPECT_EQ(count_of(read_text(folder + "/caches/images.json"), "\"uuid\":"), sample.mImageEntries);
        for (const std::string &copy : sample.mCopies) {
            EXPECT_TRUE(std::filesystem::exists(folder + "/caches/images/" + copy)) << copy;
        }
        EXPECT_NE(read_text(folder + "/project.json").find("\"uuid\":\"00000000-0000-4000-8000-"),
                  std::string::npos);
    }
    // No converter lies beside the built program: variant 28 logs the shell's 127 and goes on.
    const std::string out = qoral({"split", scratch.at("split-v28")}, scratch.path()).mOut;
    EXPECT_NE(out.find("\nreturn value = 127\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ended with status 127\n"), std::string::npos);
    EXPECT_NE(out.find("all done"), std::string::npos);
}

// Shows that types 8 and 28 whose panorama images the system hides ("extras/images/" behind a link
// loop) name the first with the system's reason and stop, exit 1, before their lists are written,
// rather than leaving the panoramas out.
TEST(SplitSkyboxSamples, HiddenPanoramaImagesStopTheSplit) {
    const ScratchFolder scratch;
    for (const std::string sample : {"split-v8", "split-v28"}) {
        const std::string folder = scratch.at(sample);
        std::filesystem::copy(source_dir() + "/examples/" + sample, folder,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(folder + "/extras/images");
        std::filesystem::create_symlink("images", folder + "/extras/images");
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 1) << sample;
        EXPECT_TRUE(
            is_failure_line(ran.mErr, "found_or_absent", "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
            << sample;
        EXPECT_TRUE(last_line_reads(ran.mOut, folder + "/extras/images/",
                                    ".jpg : Too many levels of symbolic links\n"))
            << ran.mOut;
        EXPECT_TRUE(ran.mOut.ends_with("\nCON_mPanoramaExist\n" + last_line(ran.mOut))) << ran.mOut;
        EXPECT_FALSE(std::filesystem::exists(folder + "/caches/skybox.json")) << sample;
        EXPECT_FALSE(std::filesystem::exists(folder + "/caches/images.json")) << sample;
    }
}

// Shows that the generator's scenes of these types split as generated.
TEST(SplitSkyboxSamples, GeneratedScenesSplit) {
    const ScratchFolder scratch;
    const struct {
        std::vector<std::string> mArgs;
        const char *mFile;
        const char *mPiece;
        std::size_t mCount;
    } kScenes[] = {
        {{"--type", "2", "--points", "5"}, "caches/floor_group.json", "\"name\":", 2},
        {{"--type", "3", "--points", "4"}, "caches/images.json", "\"uuid\":", 4},
        {{"--type", "8", "--panoramas", "7", "--missing", "3"}, "caches/skybox.json", "\"uuid\":", 5},
        {{"--type", "8", "--panoramas", "4", "--no-source-images"}, "caches/skybox.json", "\"uuid\":", 0},
        {{"--type", "8", "--source", "capture", "--points", "3"},
         "caches/split_data.json",
         "SkyboxProcess",
         1},
        {{"--type", "28", "--panoramas", "6", "--missing", "2"},
         "caches/images.json",
         "\"remove_people\":true",
         3},
        {{"--type", "6"}, "caches/split_data.json", "obj2txt", 1},
    };
    int n = 0;
    for (const auto &scene : kScenes) {
        const std::string folder = scratch.at("scene" + std::to_string(n++));
        ASSERT_EQ(make_scene(folder, scene.mArgs, scratch.path()), 0);
        const RESULT ran = qoral({"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        EXPECT_EQ(count_of(read_text(folder + "/" + scene.mFile), scene.mPiece), scene.mCount)
            << scene.mArgs[1];
    }
    EXPECT_EQ(std::filesystem::exists(scratch.at("scene4/caches/images/5.jpg")), true);
}

// Shows the converter beside the program: run once with exactly the mode word and the whole
// working folder, whose name holds blanks, quotes, "$" and ";"; a failing one (status 3) and a
// missing one (127) are logged, and each run goes on to "all done" with exit 0.
TEST(SplitSkyboxSamples, ConverterGetsItsArgumentsWhole) {
    const ScratchFolder scratch;
    const std::string bin = scratch.at("host bin");
    std::filesystem::create_directories(bin);
    for (const std::string &file : {std::string(kQoral), std::string(QORAL_SPLIT_LIBRARY)})
        std::filesystem::copy(file, bin);
    const std::string runtime =
        std::filesystem::path(QORAL_SPLIT_LIBRARY).parent_path() / "libQORAL_Runtime.so";
    std::filesystem::copy(runtime, bin);
    const std::string qoral_copy = bin + "/qoral";
    const std::string folder = scratch.at("a b \"q\" 'r' $HOME ;c");
    ASSERT_EQ(make_scene(folder, {"--type", "28"}, scratch.path()), 0);
    const struct {
        const char *mScript;
        int mStatus;
    } kConverters[] = {
        {"printf '%s\\n' \"$#\" \"$@\" >>\"$2/converter.args\"\n", 0},
        {"exit 3\n", 3},
        {nullptr, 127},
    };
    for (const auto &converter : kConverters) {
        const std::string script = bin + "/DataConverter.sh";
        std::filesystem::remove(script);
        if (converter.mScript != nullptr) {
            std::ofstream out(script, std::ios::binary);
            out << converter.mScript;
        }
        const RESULT ran = run_program(qoral_copy, {"split", folder}, scratch.path());
        EXPECT_EQ(ran.mStatus, 0) << ran.mOut << ran.mErr;
        EXPECT_NE(ran.mOut.find("ACT_mRemovePeople_mEnable\n"), std::string::npos) << ran.mOut;
        EXPECT_NE(ran.mOut.find("\nreturn value = " + std::to_string(converter.mStatus) + "\n"),
                  std::string::npos)
            << ran.mOut;
        EXPECT_EQ(ran.mOut.find("ended with status") != std::string::npos, converter.mStatus != 0)
            << ran.mOut;
        EXPECT_NE(ran.mOut.find("all done"), std::string::npos);
    }
    EXPECT_EQ(read_text(folder + "/converter.args"), "2\nIMAGE\n" + folder + "/\n");
}

} // namespace
