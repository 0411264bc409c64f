#pragma once
// For the tests of the depth variants: a scene whose points each give one view with a raw image,
// a 16-bit PNG depth map and an intensity image before their exposures, and the "Common" block of
// their split task.

#include "SplitProcess_Depth.hpp"
#include "panoramic_testing.hpp"
#include "zano_images.hpp"

#include <map>
#include <string>
#include <vector>

namespace split_test {

class DepthScene : public PanoramicScene {
public:
    // A 16-bit grey PNG of cx x cy zeros, made once per size and copied.
    void put_depth(const std::string &name, const std::int64_t &cx, const std::int64_t &cy) const {
        const std::string key = std::to_string(cx) + "x" + std::to_string(cy);
        if (mDepthMaps.count(key) == 0) {
            const std::string path = at("depth-" + key + ".png");
            ZANO::Image<unsigned short> image;
            image.load_data(cx, cy);
            image.save_data_file(text_of(path), ZANO::AnyRef<void>());
            mDepthMaps[key] = read_text(path);
            std::filesystem::remove(path);
        }
        put("capture/" + name, mDepthMaps[key]);
    }

    // A point named P<index> whose window holds <stem>_raw.jpg, <stem>_depth.png of cx x cy,
    // <stem>_intensity.png and six exposures, the first 2592x1944 (calibration "Down.txt"); more
    // are members added to the point.
    std::string point(const int &index, const std::int64_t &cx, const std::int64_t &cy,
                      const std::string &more = "") const {
        const std::string stem = "s" + std::to_string(index);
        put("capture/" + stem + "_raw.jpg", "raw " + stem);
        put_depth(stem + "_depth.png", cx, cy);
        put("capture/" + stem + "_intensity.png", "intensity " + stem);
        const std::string exposures = imgs(stem, 6, 2592, 1944, 0);
        return "{\"index\":" + std::to_string(index) + ",\"name\":\"P" + std::to_string(index) +
               "\",\"imgs\":[{\"name\":\"" + stem + "_raw.jpg\"},{\"name\":\"" + stem +
               "_depth.png\"},{\"name\":\"" + stem + "_intensity.png\"}," + exposures.substr(1) + more + "}";
    }

    // "capture/data.zunth" of the points, with more members of the root before them.
    void put_capture(const std::vector<std::string> &points, const std::string &more = "") const {
        std::string list;
        for (const std::string &p : points)
            list += (list.empty() ? "" : ",") + p;
        put("capture/data.zunth", "{" + more + "\"points\":[" + list + "]}");
        put_capture_files({"Up.txt", "Down.txt"});
    }

    void put_data_json(const std::string &members) const {
        put("data.json", "{\"split_type\":\"SPLIT_V14\"" + members + "}");
    }

private:
    mutable std::map<std::string, std::string> mDepthMaps;
};

// The lines of "resolution" in a split task's "Common" block.
inline std::vector<LINE> resolution_lines(const std::int64_t &cx, const std::int64_t &cy, const bool &high) {
    return {{true, 2, "\"resolution\":{"},
            {false, 3, "\"cx\":" + std::to_string(cx)},
            {true, 3, "\"cy\":" + std::to_string(cy)},
            {true, 3, std::string("\"high\":") + (high ? "true" : "false")},
            {false, 2, "}"}};
}

// The lines of one "imagemap_types" element, first or later, at the pose translated by z.
inline std::vector<LINE> image_map_lines(const bool &first, const std::string &property,
                                         const std::string &filetype, const bool &from_ai,
                                         const bool &from_cap, const std::string &z = "0") {
    const auto flag = [](const bool &value) { return std::string(value ? "true" : "false"); };
    return {{!first, 3, "{"},
            {false, 4, "\"property\":" + json_text(property)},
            {true, 4, "\"filetype\":" + json_text(filetype)},
            {true, 4, "\"from_ai\":" + flag(from_ai)},
            {true, 4, "\"from_cap\":" + flag(from_cap)},
            {true, 4, "\"pose\":{"},
            {false, 5, "\"rotation\":{"},
            {false, 6, "\"x\":0"},
            {true, 6, "\"y\":0"},
            {true, 6, "\"z\":0"},
            {true, 6, "\"w\":1"},
            {false, 5, "}"},
            {true, 5, "\"translation\":{"},
            {false, 6, "\"x\":0"},
            {true, 6, "\"y\":0"},
            {true, 6, "\"z\":" + z},
            {false, 5, "}"},
            {false, 4, "}"},
            {false, 3, "}"}};
}

// The split task of a depth variant: "Common" with the resolution and image-map lines given,
// then the stage blocks.
inline std::string depth_split_data(const std::vector<LINE> &resolution, const std::vector<LINE> &image_maps,
                                    const std::vector<std::string> &stages) {
    std::vector<LINE> lines = {
        {false, 0, "{"}, {false, 1, "\"Common\":{"}, {false, 2, "\"pelta_type\":\"sfm\""}};
    lines.insert(lines.end(), resolution.begin(), resolution.end());
    lines.push_back({true, 2, "\"imagemap_types\":["});
    lines.insert(lines.end(), image_maps.begin(), image_maps.end());
    lines.push_back({false, 2, "]"});
    lines.push_back({false, 1, "}"});
    for (const std::string &stage : stages) {
        lines.push_back({true, 1, "\"" + stage + "\":{"});
        lines.push_back({false, 2, "\"default\":null"});
        lines.push_back({false, 1, "}"});
    }
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

inline const std::vector<std::string> kStages14 = {
    "StereoRotStitchMainProcess", "PELTAMainProcess", "ICPMatrixProcess",       "PointCloudProcess",
    "FinalFreeSpaceProcess",      "SkyboxProcess",    "PointCloudColorProcess", "MeshPackageProcess"};

inline const std::vector<std::string> kStages22 = {
    "StereoRotStitchMainProcess", "PELTAMainProcess",  "ICPMatrixProcess",       "PointCloudProcess",
    "FinalFreeSpaceProcess",      "SkyboxProcess",     "PointCloudColorProcess", "PELTAMeshProcess",
    "AutoTextureProcess",         "MeshPackageProcess"};

inline const char *const kDepthSource = "QORAL_Split/SplitProcess_Depth.cpp";
inline const char *const kDepthHeader = "QORAL_Split/SplitProcess_Depth.hpp";

} // namespace split_test
