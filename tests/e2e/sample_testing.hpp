#pragma once
// For the end-to-end tests of the split types: the split of a generated scene.

#include "e2e_testing.hpp"
#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e_test {

// A scene the generator makes in the scratch folder under name, with the arguments given, and
// the split of it with the qoral command.
inline RESULT split_generated(const zano_test::ScratchFolder &scratch, const std::string &name,
                              const std::vector<std::string> &arguments, std::string &folder) {
    folder = scratch.at(name);
    EXPECT_EQ(make_scene(folder, arguments, scratch.path()), 0);
    return qoral({"split", folder}, scratch.path());
}

} // namespace e2e_test
