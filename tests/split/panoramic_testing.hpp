#pragma once
// For the tests of the panoramic variants: a scene folder with a capture description of the
// test's own, its images and calibration files, a run of variant N as the dispatcher makes it,
// and task files written out line by line as their layout reads.

#include "SplitProcess_Panoramic.hpp"
#include "split_testing.hpp"
#include "split_variants.hpp"
#include "zano/image_file_testing.hpp"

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

} // namespace split_test
