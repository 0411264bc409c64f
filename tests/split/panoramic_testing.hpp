#pragma once
// For the tests of the panoramic variants: a scene folder with a capture description of the
// test's own, its images and calibration files, a run of variant N as the dispatcher makes it,
// and task files written out line by line as their layout reads.

#include "SplitProcess_Panoramic.hpp"
#include "split_testing.hpp"
#include "split_variants.hpp"
#include "zano/image_file_testing.hpp"
#include "zano_images.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace split_test {

// One line of a task file: whether it opens with ",", its TABs, and the text after them.
struct LINE {
    bool mComma;
    int mTabs;
    std::string mText;
};

// The lines joined by CR LF, with no line end after the last.
inline std::string task_file(const std::vector<LINE> &lines) {
    std::string ret;
    for (const LINE &line : lines) {
        if (!ret.empty())
            ret += "\r\n";
        if (line.mComma)
            ret += ",";
        ret += std::string(std::size_t(line.mTabs), '\t') + line.mText;
    }
    return ret;
}

// A JSON string as the task files write it: every "/" after a backslash.
inline std::string json_text(const std::string &text) {
    std::string ret = "\"";
    for (const char unit : text) {
        if (unit == '/' || unit == '"' || unit == '\\')
            ret += '\\';
        ret += unit;
    }
    return ret + "\"";
}

class PanoramicScene {
public:
    PanoramicScene() : mScratch() { std::filesystem::create_directories(mScratch.at("scene/capture")); }

    // The scene folder, without a separator at the end.
    std::string path() const { return mScratch.at("scene"); }
    std::string at(const std::string &name) const { return path() + "/" + name; }

    void put(const std::string &name, const std::string &content) const {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        zano_test::write_file(at(name), content);
    }

    bool exists(const std::string &name) const { return std::filesystem::exists(at(name)); }
    std::string read(const std::string &name) const { return read_text(at(name)); }

    void put_settings(const std::string &split_process) const {
        put("setting.xml",
            "<?xml version=\"1.0\"?>\n<_Vexlo><SplitProcess>" + split_process + "</SplitProcess></_Vexlo>\n");
    }

    // The JSON list of count "imgs" entries named stem_<j>.jpg, the files made under "capture/":
    // entry first a grey JPEG of cx x cy pixels, the others one byte each (only their existence
    // is checked).
    std::string imgs(const std::string &stem, const int &count, const std::int64_t &cx,
                     const std::int64_t &cy, const int &first = 2) const {
        std::string ret = "[";
        for (int j = 0; j < count; j++) {
            const std::string name = stem + "_" + std::to_string(j) + ".jpg";
            put("capture/" + name, j == first ? zano_test::grey_jpeg(cx, cy) : std::string("x"));
            ret += std::string(j > 0 ? "," : "") + "{\"name\":\"" + name + "\"}";
        }
        return ret + "]";
    }

    // The files a capture keeps besides its images: calibration files and the two copies' sources.
    void put_capture_files(const std::vector<std::string> &calibration_files) const {
        for (const std::string &name : calibration_files)
            put("capture/" + name, "calibration");
        put("capture/sfm_data.bin", "sfm");
        put("capture/parameters.json", "{}");
    }

    // A list of the scene's files, relative to it, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> ret;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(path()))
            if (entry.is_regular_file())
                ret.push_back(std::filesystem::relative(entry.path(), path()).string());
        std::sort(ret.begin(), ret.end());
        return ret;
    }

    // Variant N made as the dispatcher makes it, initialized on the scene and run.
    template <std::int64_t N> RUN run() const {
        return split_test::run([&] {
            ZANO::StrongRef<QORAL::Process> process =
                QORAL::SplitProcess::Private::make_variant<ZANO::ARGC<N>>();
            process.to().initialize(text_of(path()));
            process.to().execute();
        });
    }

private:
    const ScratchFolder mScratch;
};

// Where the point of each split type that opens image files has them in its "imgs" window: its
// first source's entry, its depth map's (-1 without one) and whether the split opens the depth
// map or only copies it; the size of the first calibration file; and the entries its reader
// needs for one exposure and for two ("hdr" 1, "hdrCnt" 2; 0 where the test shows none).
struct POINT_FILES {
    std::int64_t mType;
    int mFirstSource;
    int mDepthMap;
    bool mDepthMapOpened;
    std::int64_t mCX;
    std::int64_t mCY;
    int mNeeded;
    int mNeededTwice;
};

// Variant 1 has no row for two exposures: they ask raw names of its own form.
inline constexpr POINT_FILES kPointFiles[] = {
    {1, 2, -1, false, 4608, 3456, 10, 0},   {7, 2, -1, false, 4608, 3456, 10, 14},
    {12, 2, -1, false, 5472, 3648, 14, 20}, {14, 3, 1, true, 5472, 3648, 9, 15},
    {16, 2, 1, false, 5472, 3648, 8, 14},   {17, 2, -1, false, 5472, 3648, 14, 20},
    {20, 3, 1, true, 5472, 3648, 9, 15},    {22, 3, 1, true, 5472, 3648, 9, 15},
    {25, 2, 1, false, 5472, 3648, 8, 14},   {26, 2, -1, false, 5472, 3648, 14, 20},
    {27, 3, 1, true, 5472, 3648, 9, 15},
};

// What a test puts in place of an image file the split opens: nothing, a folder or bytes; the
// reason the ERROR line that names the file gives, and the check of the image loader that fails
// after it, in its function.
struct IMAGE_REFUSAL {
    enum FILE { MISSING, FOLDER, BYTES };

    const char *mCase;
    FILE mFile;
    std::string mBytes;
    const char *mReason;
    const char *mCheck;
    const char *mFunction;
};

inline const char *const kImagesSource = "dependencies/__ZANO__/zano_images_codec.cpp";

// What the split refuses of every image it opens: none, a folder, an empty file, a header cut to
// cut_header, a text; then wrong_kind, a whole image of pixels of a kind it cannot take.
inline std::vector<IMAGE_REFUSAL> image_refusals(const std::string &cut_header,
                                                 const IMAGE_REFUSAL &wrong_kind) {
    const char *const kNoImage = "!rax.empty ()";
    return {
        {"missing", IMAGE_REFUSAL::MISSING, "", "No such file or directory", kNoImage, "load_data_file"},
        {"folder", IMAGE_REFUSAL::FOLDER, "", "not a regular file", kNoImage, "load_data_file"},
        {"empty", IMAGE_REFUSAL::BYTES, "", "not a readable image", kNoImage, "load_data_file"},
        {"cut header", IMAGE_REFUSAL::BYTES, cut_header, "not a readable image", kNoImage, "load_data_file"},
        {"no image", IMAGE_REFUSAL::BYTES, "not an image", "not a readable image", kNoImage,
         "load_data_file"},
        wrong_kind};
}

// A scene of one point "P0" of split type files.mType whose 26 "imgs" entries are files of
// their own under "capture/": the first source a grey JPEG of the calibration size, the depth map
// a 16-bit grey PNG of 2048x1024 (the size a "maxDepthDist" of 50 asks), the others a few bytes;
// with every calibration file, the two copies' sources and image regions that name no view.
class OnePointScene : public PanoramicScene {
public:
    explicit OnePointScene(const POINT_FILES &files) : mFiles(files) {
        put("data.json", "{\"split_type\":\"SPLIT_V" + std::to_string(files.mType) + "\"}");
        put_capture_files({"Up.txt", "Down.txt", "Up.xml", "Up2.xml", "Down.xml"});
        put("extras/image-ROI.json", "{\"images\":[]}");
        for (int j = 0; j < 26; j++) {
            std::string content = "entry " + std::to_string(j);
            if (j == files.mFirstSource)
                content = zano_test::grey_jpeg(files.mCX, files.mCY);
            else if (j == files.mDepthMap)
                content = depth_map();
            put(entry(j), content);
        }
        put_entries(26);
    }

    // "capture/e_<j>.jpg", the depth map's ".png".
    std::string entry(const int &j) const {
        return "capture/e_" + std::to_string(j) + (j == mFiles.mDepthMap ? ".png" : ".jpg");
    }

    // The file of entry j, replaced by what the refusal puts in its place; its path.
    std::string refuse_entry(const int &j, const IMAGE_REFUSAL &refusal) const {
        const std::string file = at(entry(j));
        std::filesystem::remove(file);
        if (refusal.mFile == IMAGE_REFUSAL::FOLDER)
            std::filesystem::create_directory(file);
        else if (refusal.mFile == IMAGE_REFUSAL::BYTES)
            zano_test::write_file(file, refusal.mBytes);
        return file;
    }

    // "capture/data.zunth", its point listing the first count entries, with more members.
    void put_entries(const int &count, const std::string &more = "") const {
        std::string imgs;
        for (int j = 0; j < count; j++)
            imgs += std::string(j > 0 ? "," : "") + "{\"name\":\"" + entry(j).substr(8) + "\"}";
        put("capture/data.zunth",
            "{\"points\":[{\"index\":0,\"name\":\"P0\"," + more + "\"imgs\":[" + imgs + "]}]}");
    }

    // The scene run by the process the host gets, which picks the variant by "data.json".
    RUN run() const {
        return split_test::run([&] {
            ZANO::StrongRef<QORAL::Process> process = QORAL::create_SplitProcess();
            process.to().initialize(text_of(path()));
            process.to().execute();
        });
    }

    // A 16-bit grey PNG of 2048x1024 zeros, encoded once.
    static const std::string &depth_map() {
        static const std::string ret = [] {
            const ScratchFolder scratch;
            ZANO::Image<unsigned short> image;
            image.load_data(2048, 1024);
            image.save_data_file(scratch.text("depth.png"), ZANO::AnyRef<void>());
            return read_text(scratch.at("depth.png"));
        }();
        return ret;
    }

private:
    const POINT_FILES &mFiles;
};

// The stitch task of a run that ignores the capture: quality "high", no view and no video.
// 77 bytes.
inline std::string empty_stitch_task() {
    return task_file({
        {false, 0, "{"},
        {false, 1, "\"stitch_main_param\":\"high\""},
        {true, 1, "\"image_file\":["},
        {false, 1, "]"},
        {true, 1, "\"video_file\":["},
        {false, 1, "]"},
        {false, 0, "}"},
    });
}

// The floor group of a run without floors: one fixed entry, a blank after each colon. 90 bytes.
inline std::string fixed_floor_group() {
    return task_file({
        {false, 0, "{"},
        {false, 1, "\"floor_group\":["},
        {false, 2, "{"},
        {false, 3, "\"id\": 0"},
        {true, 3, "\"subgroup\": 0"},
        {true, 3, "\"name\": \"floor_0\""},
        {false, 2, "}"},
        {false, 1, "]"},
        {false, 0, "}"},
    });
}

} // namespace split_test
