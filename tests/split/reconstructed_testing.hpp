#pragma once
// For the tests of the reconstructed captures, variants 2 and 3: the split task both write.

#include "panoramic_testing.hpp"

#include <string>

namespace split_test {

// Variant 12's split task without the stitching stage: 314 bytes.
inline const std::string kReconstructedSplitData = task_file({
    {false, 0, "{"},
    {false, 1, "\"Common\":{"},
    {false, 2, "\"pelta_type\":\"sfm\""},
    {false, 1, "}"},
    {true, 1, "\"PELTAMainProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"VPMatrixProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"ExperimentProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"FloorplanProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"TextureProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {true, 1, "\"SkyboxProcess\":{"},
    {false, 2, "\"default\":null"},
    {false, 1, "}"},
    {false, 0, "}"},
});

// A copy of a scene's files in another, but the one named except.
inline void copy_scene(const PanoramicScene &from, const PanoramicScene &to, const std::string &except = "") {
    for (const std::string &name : from.files())
        if (name != except)
            to.put(name, from.read(name));
}

// A console line that names a path of the scene: "@" stands for its folder; a line without one
// starts with the folder.
inline std::string scene_line(const PanoramicScene &scene, std::string line) {
    if (const auto at = line.find('@'); at != std::string::npos)
        line.replace(at, 1, scene.path() + "/");
    else if (!line.empty())
        line = scene.path() + "/" + line;
    return line;
}

// The image list's entry of one image, as variants 3 and 28 write it.
inline std::vector<LINE> image_list_entry(const bool &comma, const int &id, const std::string &uuid,
                                          const std::string &raw1, const bool &remove_people) {
    return {{comma, 2, "{"},
            {false, 3, "\"id\":" + std::to_string(id)},
            {true, 3, "\"uuid\":" + json_text(uuid)},
            {true, 3, "\"raw1_image\":" + json_text(raw1)},
            {true, 3, "\"raw2_image\":\"\""},
            {true, 3, "\"is_main\":true"},
            {true, 3, "\"inpaint\":false"},
            {true, 3, std::string("\"remove_people\":") + (remove_people ? "true" : "false")},
            {false, 2, "}"}};
}

// "caches/images.json" of the entries given.
inline std::string image_list(const std::vector<std::vector<LINE>> &entries) {
    std::vector<LINE> lines = {{false, 0, "{"}, {false, 1, "\"images\":["}};
    for (const auto &entry : entries)
        lines.insert(lines.end(), entry.begin(), entry.end());
    lines.push_back({false, 1, "]"});
    lines.push_back({false, 0, "}"});
    return task_file(lines);
}

} // namespace split_test
