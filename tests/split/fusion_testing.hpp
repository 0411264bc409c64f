#pragma once
// For the fusion tests, in process and through the qoral command: the texts the fusion writes,
// built from their parts, and the console lines of a whole run in the order the engine plays them.

#include "zano/engine_testing.hpp"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fusion_test {

// Upload entries: a file name as it stands in the text, and a class code.
using ENTRIES = std::vector<std::pair<std::string, std::int64_t>>;

// A graph of the fusion's shape, of lettered nodes: the working path 'w'; the parts 'a' to 'l' in
// part order; their join 'u'; the check 'C'; the settings 'x' and 's'; the manifest 'M'; the
// project record 'r' and its writer 'J'.
namespace shape {
using zano_test::Node;
using W = Node<'w'>;
using A = Node<'a', W>;
using B = Node<'b', W>;
using C = Node<'c', W>;
using D = Node<'d', W>;
using E = Node<'e', W>;
using F = Node<'f', W>;
using G = Node<'g', W>;
using H = Node<'h', W>;
using I = Node<'i', W>;
using J = Node<'j', W>;
using K = Node<'k', W>;
using L = Node<'l', W>;
using Upload = Node<'u', A, B, C, D, E, F, G, H, I, J, K, L>;
using Check = Node<'C', W, Upload>;
using SettingXml = Node<'x', W>;
using Setting = Node<'s', SettingXml>;
using Manifest = Node<'M', Setting, W, Upload>;
using Project = Node<'r', W>;
using ProjectJson = Node<'J', W, Setting, Project>;
} // namespace shape

// The node names in the order the engine plays a graph of the fusion's shape. The twelve parts
// share one play key, so only the engine's queue decides among them.
inline std::vector<std::string> engine_play_order() {
    zano_test::Trace::reset();
    {
        ZANO::SyntaxTree tree;
        zano_test::declare<shape::W>(tree);
        zano_test::declare<shape::Check, shape::Manifest, shape::ProjectJson>(tree);
        tree.clean();
        tree.play();
    }
    const std::string parts = "abcdefghijkl";
    const char *const kParts[] = {"CON_mUploadPart1",  "CON_mUploadPart2", "CON_mUploadPart2A",
                                  "CON_mUploadPart2B", "CON_mUploadPart3", "CON_mUploadPart4",
                                  "CON_mUploadPart5",  "CON_mUploadPart6", "CON_mUploadPart7",
                                  "CON_mUploadPart8",  "CON_mUploadPart9", "CON_mUploadPart10"};
    std::vector<std::string> ret;
    for (const char letter : zano_test::Trace::sPlayed) {
        const auto part = parts.find(letter);
        if (part != std::string::npos) {
            ret.push_back(kParts[part]);
            continue;
        }
        static const std::pair<char, const char *> kOthers[] = {
            {'u', "CON_mUpload"},     {'C', "ACT_mCheckUploadFile"}, {'x', "CON_mSettingXml"},
            {'s', "CON_mSetting"},    {'M', "ACT_mWebUploadJson"},   {'r', "CON_mProject"},
            {'J', "ACT_mProjectJson"}};
        for (const auto &[other, name] : kOthers)
            if (other == letter)
                ret.push_back(name);
    }
    return ret;
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> ret;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        ret.push_back(line);
    return ret;
}

inline std::string last_line(const std::string &text) {
    const std::vector<std::string> lines = lines_of(text);
    return lines.empty() ? std::string("(no line)") : lines.back();
}

// "results/upload.json" as the manifest lays it out.
inline std::string manifest_text(const ENTRIES &entries) {
    std::string ret = "{\r\n\t\"upload\":[";
    for (std::size_t i = 0; i < entries.size(); i++) {
        ret += i == 0 ? "\r\n\t\t{" : "\r\n,\t\t{";
        ret += "\r\n\t\t\t\"file\":\"" + entries[i].first + "\"";
        ret += "\r\n,\t\t\t\"clazz\":" + std::to_string(entries[i].second);
        ret += "\r\n\t\t}";
    }
    return ret + "\r\n\t]\r\n}";
}

struct PROJECT {
    std::string mProtocol, mVersion, mUuid, mSceneNum, mDataSource;
    std::string mCreateTime = "0";
    std::string mCreateTimeS;
    bool mDone = false;
    bool mCrashed = true;
    std::string mExpectTime = "0";
    std::string mExpectTimeS;
    std::string mProgress = "0";
};

// "project.json" in the layout every written file shares.
inline std::string project_text(const PROJECT &p) {
    const auto text = [](const std::string &value) { return "\"" + value + "\""; };
    const auto flag = [](const bool &value) { return std::string(value ? "true" : "false"); };
    return "{\r\n\t\"protocol\":" + text(p.mProtocol) + "\r\n,\t\"version\":" + text(p.mVersion) +
           "\r\n,\t\"uuid\":" + text(p.mUuid) + "\r\n,\t\"sceneNum\":" + text(p.mSceneNum) +
           "\r\n,\t\"dataSource\":" + text(p.mDataSource) + "\r\n,\t\"create_time\":" + p.mCreateTime +
           "\r\n,\t\"create_time_s\":" + text(p.mCreateTimeS) +
           "\r\n,\t\"state\":{\r\n\t\t\"done\":" + flag(p.mDone) +
           "\r\n,\t\t\"crashed\":" + flag(p.mCrashed) + "\r\n,\t\t\"expect_time\":" + p.mExpectTime +
           "\r\n,\t\t\"expect_time_s\":" + text(p.mExpectTimeS) + "\r\n,\t\t\"progress\":" + p.mProgress +
           "\r\n\t}\r\n}";
}

// The split's file of a scene, and what the fusion makes of it.
inline PROJECT split_project() {
    PROJECT p;
    p.mProtocol = "vexlo2_2022";
    p.mUuid = "3f2b8c1e";
    p.mSceneNum = "12";
    p.mDataSource = "capture";
    p.mCreateTime = "1747732680";
    p.mCreateTimeS = "202505200918";
    p.mExpectTime = "2400";
    p.mExpectTimeS = "00:40:00";
    return p;
}

inline PROJECT fused(PROJECT p) {
    p.mDone = true;
    p.mCrashed = false;
    p.mProgress = "1";
    return p;
}

// The lines of a whole run, with "loading" after each part whose list is present.
inline std::vector<std::string> run_lines(const std::string &name, const std::string &folder,
                                          const std::vector<std::string> &present) {
    std::vector<std::string> ret = {"", "FusionProcess<FUSION_V1>:", "BUILD-TIME",
                                    "in " + name + " (" + folder + ")"};
    for (const std::string &node : engine_play_order()) {
        ret.push_back(node);
        if (std::find(present.begin(), present.end(), node) != present.end())
            ret.push_back("loading");
    }
    ret.insert(ret.end(), {"total time costs", "all done", ""});
    return ret;
}

// The lines of an output, with the build time and the elapsed time, which change from run to run,
// checked for their form and replaced by "BUILD-TIME" and "total time costs".
inline std::vector<std::string> run_lines_of(const std::string &output) {
    std::vector<std::string> ret = lines_of(output);
    const std::regex build_time("BUILD-TIME = [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    const std::regex time_cost("total time costs : ([0-9]+h:)?[0-9]+m:[0-9]+\\.[0-9]{3}s");
    for (std::string &line : ret) {
        if (std::regex_match(line, build_time))
            line = "BUILD-TIME";
        if (std::regex_match(line, time_cost))
            line = "total time costs";
    }
    return ret;
}

} // namespace fusion_test
