#pragma once
// For the tests of the skybox variants 8 and 28: scenes with a vision file and panorama images,
// and "caches/skybox.json" written out line by line.

#include "reconstructed_testing.hpp"

#include <string>
#include <vector>

namespace split_test {

// One panorama as the skybox list writes it.
struct SKYBOX_ENTRY {
    int mId;
    std::string mUuid;
    int mGroup;
    int mSubgroup;
    int mDevice;
    int mSubdevice;
    int mRoom;
};

inline std::string skybox_list(const std::vector<SKYBOX_ENTRY> &entries) {
    std::vector<LINE> lines = {{false, 0, "{"}, {false, 1, "\"sweepLocations\":["}};
    bool first = true;
    for (const SKYBOX_ENTRY &e : entries) {
        const std::vector<LINE> entry = {
            {!first, 2, "{"},
            {false, 3, "\"id\":" + std::to_string(e.mId)},
            {true, 3, "\"uuid\":" + json_text(e.mUuid)},
            {true, 3, "\"pose\":null"},
            {true, 3, "\"group\":" + std::to_string(e.mGroup)},
            {true, 3, "\"subgroup\":" + std::to_string(e.mSubgroup)},
            {true, 3, "\"device\":" + std::to_string(e.mDevice)},
            {true, 3, "\"subdevice\":" + std::to_string(e.mSubdevice)},
            {true, 3, "\"room\":" + std::to_string(e.mRoom)},
            {true, 3, "\"visibles\":[]"},
            {false, 2, "}"},
        };
        lines.insert(lines.end(), entry.begin(), entry.end());
        first = false;
    }
    lines.push_back({false, 1, "]"});
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

// The skybox scene's split task: 46 bytes.
inline const std::string kSkyboxSplitData = task_file({
    {false, 0, "{"},
    {false, 1, "\"SkyboxProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {false, 0, "}"},
});

// A vision file of the entries given (JSON objects without braces).
inline std::string vision_file(const std::vector<std::string> &entries) {
    std::string ret = "{\"version\":1,\"sweepLocations\":[";
    for (std::size_t i = 0; i < entries.size(); i++)
        ret += std::string(i > 0 ? "," : "") + "{" + entries[i] + "}";
    return ret + "]}";
}

} // namespace split_test
