#pragma once
// The split types the README's section "Split types that run" names: the list users read, which
// the tests hold to the dispatch table.

#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

namespace split_test {

inline std::set<std::string> readme_split_types() {
    const char *const root = std::getenv("QORAL_SOURCE_DIR");
    if (root == nullptr) {
        ADD_FAILURE() << "QORAL_SOURCE_DIR is not set";
        return {};
    }
    const std::string readme = zano_test::read_text(std::string(root) + "/README.md");
    const auto begin = readme.find("## Split types that run");
    if (begin == std::string::npos) {
        ADD_FAILURE() << "README.md has no section \"Split types that run\"";
        return {};
    }
    const auto end = readme.find("\n## ", begin + 1);
    const std::string section =
        readme.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::set<std::string> ret;
    const std::regex split_type("SPLIT_V[0-9]+");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), split_type);
         it != std::sregex_iterator(); ++it)
        ret.insert(it->str());
    return ret;
}

} // namespace split_test
