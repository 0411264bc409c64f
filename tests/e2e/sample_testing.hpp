#pragma once
// For the end-to-end tests of the split types: copies of the sample scenes of examples/ and the
// console lines of a run.

#include "e2e_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e_test {

inline std::string source_dir() { return std::getenv("QORAL_SOURCE_DIR"); }

// A copy of a sample scene, its folder without the separator at the end.
inline std::string sample_scene(const zano_test::ScratchFolder &scratch, const std::string &name) {
    const std::string folder = scratch.at(name);
    std::filesystem::copy(source_dir() + "/examples/" + name, folder,
                          std::filesystem::copy_options::recursive);
    return folder;
}

inline std::size_t count_of(const std::string &text, const std::string &piece) {
    std::size_t ret = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ret++;
    return ret;
}

// A scene the generator makes in the scratch folder under name, with the arguments given, and
// the split of it with the qoral command.
inline RESULT split_generated(const zano_test::ScratchFolder &scratch, const std::string &name,
                              const std::vector<std::string> &arguments, std::string &folder) {
    folder = scratch.at(name);
    std::vector<std::string> args = {"python3", source_dir() + "/scripts/make_scene.py"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back(folder);
    const RESULT made = run_program("/usr/bin/env", args, scratch.path());
    EXPECT_EQ(made.mStatus, 0) << made.mErr;
    return qoral({"split", folder}, scratch.path());
}

} // namespace e2e_test
