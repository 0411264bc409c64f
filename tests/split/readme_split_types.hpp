#pragma once
// The split types the README's section "Split types that run" names: the list users read, which
// the tests hold to the dispatch table.

#include "zano/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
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
    // Each "SPLIT_V" with its digits; a scan, not std::regex, whose GCC 12 headers warn at -O2.
    std::set<std::string> ret;
    const std::string stem = "SPLIT_V";
    for (auto at = section.find(stem); at != std::string::npos; at = section.find(stem, at + 1)) {
        auto end = at + stem.size();
        while (end < section.size() && section[end] >= '0' && section[end] <= '9')
            end++;
        if (end > at + stem.size())
            ret.insert(section.substr(at, end - at));
    }
    return ret;
}

} // namespace split_test
