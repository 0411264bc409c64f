/*
 * Spells out which dependencies each node of a process graph must declare and catches what a real
 * run declares, so the two can be compared as text. A DeclarationLog must be alive before the
 * graph is built, since it hears a declaration only at the moment it is made. Afterwards rows_of
 * turns the log into a NODE_TABLE and expect_rows holds it to the table from split_node_tables or
 * fusion_node_table. The tables are put together from shared groups of rows in node_rows, with
 * later rows replacing earlier ones. A row is one string, so order, repetition and the "?" mark
 * all count in the comparison.
 */
#pragma once
// The node tables of the processes: what each node's constructor declares, in order and as often
// as it declares it, one table per split type and one for the fusion; and the log of what a run
// declares, which the tests hold to them. A node that hands its body two members of one value
// declares that dependency twice: the engine links it once, and only its probe sees the second.

#include "split_testing.hpp"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace split_test {

// By node name, the names it declares in order, one space between them, "?" before an optional
// one. The root's row, "(root)", holds the working path that initialize declares, then the
// actions that execute declares.
using NODE_TABLE = std::map<std::string, std::string>;

// Replaces the root's own name in the tables and in the log alike, so the two meet under one key
// whatever name the tree stores for that node.
inline const char *const kRoot = "(root)";

// The declarations made while it lives, by the declaring node's name, as the engine's probe sees
// them: one log at a time, of the one graph a test runs.
class DeclarationLog {
public:
    DeclarationLog() : mDeclared() {
        // Set before the probe, because note writes through sLog and could be called as soon as
        // the probe is in place.
        sLog = this;
        // note is static and is handed no log, which is why the living log has to be reachable
        // through sLog. A second log made while this one lives would take over both pointers, and
        // its end would clear them for both.
        ZANO::SyntaxTree::sDeclarationProbe = &note;
    }

    // sLog holds the address of this one object; a copy would collect nothing, yet its destructor
    // would switch off the probe of the original.
    DeclarationLog(const DeclarationLog &) = delete;
    DeclarationLog &operator=(const DeclarationLog &) = delete;

    // Unhooks in the reverse order of the constructor: the probe goes first, so that note is not
    // reached with sLog already null.
    ~DeclarationLog() {
        ZANO::SyntaxTree::sDeclarationProbe = nullptr;
        sLog = nullptr;
    }

    // A row for every node of the graph, the root's included: what it declared, empty for a node
    // that declared nothing.
    NODE_TABLE rows_of(const ZANO::SyntaxTree &tree) const {
        // Built from the tree's nodes and not from mDeclared, so a node that declared nothing
        // still gets its row. Call it once the graph is complete; declarations logged under a name
        // that the given tree lacks do not appear.
        NODE_TABLE ret;
        for (std::int64_t i = 0; i < tree.node_count(); i++) {
            const std::string name = name_of(tree, i);
            // Looked up with find because the method is const and must not add rows; a missing
            // entry means no declarations, which the tables write as an empty string.
            const auto row = mDeclared.find(name);
            ret[name] = row == mDeclared.end() ? std::string() : row->second;
        }
        return ret;
    }

private:
    // Both the log and rows_of take their keys from here, so a change to the naming reaches both
    // sides of the lookup together.
    static std::string name_of(const ZANO::SyntaxTree &tree, std::int64_t index) {
        return index == tree.root_node() ? std::string(kRoot) : node_name(tree.node(index).mName);
    }

    // Appends one declaration to the row of the declaring node: ix declares, iy is what it depends
    // on. Declaring A, then B as optional, then A again gives "A ?B A"; nothing is sorted or
    // merged.
    static void note(const ZANO::SyntaxTree &tree, std::int64_t ix, std::int64_t iy,
                     ZANO::SyntaxTree::DECLARATION declaration) {
        // The first declaration of a node creates its empty row here. Rows are kept by name and
        // not by index, so two nodes of one name would write into the same row.
        std::string &row = sLog->mDeclared[name_of(tree, ix)];
        // The space goes before each name but the first, so a row has no space at either end, as
        // in the tables.
        if (!row.empty())
            row += ' ';
        // The mark is joined to the name without a space, as in the skybox row
        // "?CON_mPanorama_mExtrasVisionTxt ?CON_mPanorama_mCaptureDatazunth CON_mSetting
        // CON_mDataJson".
        if (declaration == ZANO::SyntaxTree::DECLARATION::OPTIONAL)
            row += '?';
        row += name_of(tree, iy);
    }

    // Inline static, so that the one pointer is shared by all sources that include this header.
    static inline DeclarationLog *sLog = nullptr;
    NODE_TABLE mDeclared;
};

// Each node of the table in the graph with the row given, and no other node in the graph.
inline void expect_rows(const NODE_TABLE &declared, const NODE_TABLE &table) {
    // The first pass goes from the table to the graph and finds missing nodes and differing rows.
    // Its failures are not fatal, so one run reports every node that is off.
    for (const auto &[node, declares] : table) {
        const auto found = declared.find(node);
        if (found == declared.end())
            ADD_FAILURE() << node << " is not in the graph";
        else
            EXPECT_EQ(found->second, declares) << node;
    }
    // The second pass goes the other way: a node that the table does not know is invisible to the
    // first pass, which visits table rows only.
    for (const auto &entry : declared)
        EXPECT_EQ(table.count(entry.first), 1u) << entry.first << " is in no row of the table";
}

namespace node_rows {

// name, count times, a space between.
inline std::string repeated(const std::string &name, int count) {
    // With count 2 and the name "A" this gives "A A"; a count of zero gives an empty string. No
    // space stands at the ends, so the caller supplies the one before it.
    std::string ret;
    for (int i = 0; i < count; i++)
        ret += (i == 0 ? "" : " ") + name;
    return ret;
}

// The rows of the parts, a later part's row standing over an earlier one of the same node.
inline NODE_TABLE joined(std::initializer_list<NODE_TABLE> parts) {
    // The order of the parts matters: plain_depth lists its own ACT_mSplitDataJson after kDepth
    // and so replaces that row. A row is replaced whole; names are not added to the earlier one.
    NODE_TABLE ret;
    for (const NODE_TABLE &part : parts)
        for (const auto &[node, declares] : part)
            ret[node] = declares;
    return ret;
}

// The shared nodes every variant plays, the scene flags, and the shared project record and writer.
inline const NODE_TABLE kFrame = {{"VAR_mWorkingPath", ""},
                                  {"CON_mSettingXml", "VAR_mWorkingPath"},
                                  {"CON_mSetting", "CON_mSettingXml"},
                                  {"ACT_mWorkingPath", "VAR_mWorkingPath CON_mSetting"}};
// Kept apart from kFrame because some variants have no such node, and a row without its node fails
// in expect_rows.
inline const NODE_TABLE kDataJson = {{"CON_mDataJson", "VAR_mWorkingPath"}};
// Left out wherever a group brings its own CON_mProject, as kDepth and kPointCloud do; joined
// after one of these, it would put the short row back.
inline const NODE_TABLE kProject = {{"CON_mProject", "VAR_mWorkingPath"},
                                    {"ACT_mProjectJson", "VAR_mWorkingPath CON_mSetting CON_mProject"}};

// Variants 1 and 12; 26 plays these but the motion-sensor texts and the floors.
inline const NODE_TABLE kPanoramic = {
    {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
    {"CON_mStitchMainParam", "CON_mDataJson CON_mCaptureDatazunth"},
    {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mStitchDataJson",
     "VAR_mWorkingPath CON_mSetting CON_mStitchMainParam CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"ACT_mSFMDataBin", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mParametersJson", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mSplitImages", "VAR_mWorkingPath CON_mCaptureDatazunth CON_mCaptureDatazunth"}};
// Separate from kPanoramic so that the rows shared with variant 26 stand without these two.
inline const NODE_TABLE kPanoramicViews = {
    {"ACT_mImagesIMUInfo", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"ACT_mFloorGroupJson", "VAR_mWorkingPath CON_mSetting CON_mCaptureDatazunth"}};

// Variants 2 and 3.
inline const NODE_TABLE kReconstructed = {
    {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
    {"CON_mPanoramaSplitFile", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mSFMDataBin", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mFloorGroupJson", "VAR_mWorkingPath CON_mSetting CON_mCaptureDatazunth"}};

// Variants 14 and 22, and the rows that 20 and 27 play alike.
inline const NODE_TABLE kDepth = {
    {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
    {"CON_vImageMap", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"ACT_mImageMap", "VAR_mWorkingPath CON_vImageMap CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"CON_mPanoramaSplitFile", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"CON_mPanoramaResolution", "VAR_mWorkingPath CON_mSetting CON_mPanoramaSplitFile CON_mCaptureDatazunth"},
    {"ACT_mSplitDataJson",
     "VAR_mWorkingPath CON_mSetting CON_vImageMap CON_mPanoramaResolution CON_mPanoramaResolution"},
    {"CON_mStitchMainParam", "CON_mDataJson CON_mCaptureDatazunth"},
    {"ACT_mStitchDataJson",
     "VAR_mWorkingPath CON_mSetting CON_mStitchMainParam CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"ACT_mSFMDataBin", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mParametersJson", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mSplitImages", "VAR_mWorkingPath CON_mPanoramaSplitFile CON_mPanoramaSplitFile "
                         "CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"ACT_mImagesIMUInfo", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"ACT_mFloorGroupJson", "VAR_mWorkingPath CON_mSetting CON_mCaptureDatazunth"},
    {"SUB_mBuildAlignIntString", ""},
    {"SUB_mBuildTimePointString", "SUB_mBuildAlignIntString"},
    {"CON_mProject", "VAR_mWorkingPath CON_mCaptureDatazunth CON_mPanoramaResolution "
                     "SUB_mBuildTimePointString SUB_mBuildTimePointString"},
    {"ACT_mProjectJson", "VAR_mWorkingPath CON_mSetting CON_mProject"}};

// Variants 16 and 25.
inline const NODE_TABLE kPointCloud = {
    {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
    {"CON_mPanoramaSplitFile", "VAR_mWorkingPath CON_mCaptureDatazunth"},
    {"CON_mStitchMainParam", "CON_mDataJson CON_mCaptureDatazunth"},
    {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
    {"ACT_mStitchDataJson",
     "VAR_mWorkingPath CON_mSetting CON_mStitchMainParam CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"ACT_mSplitImages",
     "VAR_mWorkingPath CON_mPanoramaSplitFile CON_mCaptureDatazunth CON_mCaptureDatazunth"},
    {"ACT_mFloorGroupJson", "VAR_mWorkingPath CON_mSetting CON_mCaptureDatazunth"},
    {"SUB_mBuildAlignIntString", ""},
    {"SUB_mBuildTimePointString", "SUB_mBuildAlignIntString"},
    {"CON_mProject",
     "VAR_mWorkingPath CON_mCaptureDatazunth SUB_mBuildTimePointString SUB_mBuildTimePointString"},
    {"ACT_mProjectJson", "VAR_mWorkingPath CON_mSetting CON_mProject"}};

// The rows variants 8 and 28 share: the vision file, the sources that exist, the split task and
// the copies.
inline const NODE_TABLE kSkyboxCopies = {{"CON_mPanorama_mExtrasVisionTxt", "VAR_mWorkingPath"},
                                         {"CON_mPanoramaExist", "CON_mPanoramaSplitFile"},
                                         {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
                                         {"ACT_mCopyImages", "CON_mPanoramaSplitFile CON_mPanoramaExist"}};

// Variants 17 and 18.
inline const NODE_TABLE kImageRegions = {{"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
                                         {"CON_mImageROIJson", "VAR_mWorkingPath"},
                                         {"CON_mImageROIData", "CON_mImageROIJson"},
                                         {"CON_mImageROIDataMappingSet", "CON_mImageROIData"}};

// The opening of the root's row for panoramic, plain_depth and no_views. Each appends its
// remaining actions, and the appended text must begin with a space or two names would run
// together.
inline const std::string kPanoramicActions = "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson "
                                             "ACT_mStitchDataJson ACT_mSFMDataBin ACT_mParametersJson "
                                             "ACT_mSplitImages";
// The whole root row of the plain variants: the working path, then three actions.
inline const std::string kSingleStageActions = "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson "
                                               "ACT_mProjectJson";

} // namespace node_rows

// The table of every split type, by type.
inline std::map<std::int64_t, NODE_TABLE> make_split_node_tables() {
    using namespace node_rows;
    // The root's row is the kPanoramicActions opening with the two view actions and the project
    // writer behind it, in the order in which execute declares them.
    const NODE_TABLE panoramic =
        joined({kFrame,
                kDataJson,
                kProject,
                kPanoramic,
                kPanoramicViews,
                {{kRoot, kPanoramicActions + " ACT_mImagesIMUInfo ACT_mFloorGroupJson ACT_mProjectJson"}}});
    // The counts are part of the check: ACT_mSplitDataJson must declare ten names, the path, the
    // settings and eight times the capture node; ACT_mSplitImages six, the path and five times the
    // capture node.
    const NODE_TABLE calibration = joined(
        {kFrame,
         kProject,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mSplitImages ACT_mProjectJson"},
          {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
          {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting " + repeated("CON_mCaptureDatazunth", 8)},
          {"ACT_mSplitImages", "VAR_mWorkingPath " + repeated("CON_mCaptureDatazunth", 5)}}});
    // kReconstructed has no row for ACT_mSplitImages because its two users differ there: here it
    // declares the split file alone, in the table after this one the path and the capture node as
    // well.
    const NODE_TABLE reconstructed = joined(
        {kFrame,
         kProject,
         kReconstructed,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mSFMDataBin ACT_mSplitImages "
                  "ACT_mFloorGroupJson ACT_mProjectJson"},
          {"ACT_mSplitImages", "CON_mPanoramaSplitFile"}}});
    // Has two actions more than the table before it, ACT_mImagesJson and ACT_mParametersJson; both
    // need a row of their own and a place in the root's row.
    const NODE_TABLE indexed = joined(
        {kFrame,
         kProject,
         kReconstructed,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mImagesJson ACT_mSFMDataBin "
                  "ACT_mParametersJson ACT_mSplitImages ACT_mFloorGroupJson ACT_mProjectJson"},
          {"ACT_mImagesJson", "VAR_mWorkingPath CON_mSetting CON_mCaptureDatazunth"},
          {"ACT_mParametersJson", "VAR_mWorkingPath CON_mSetting"},
          {"ACT_mSplitImages", "VAR_mWorkingPath CON_mCaptureDatazunth CON_mPanoramaSplitFile"}}});
    // Four names in the root's row and no capture node: the split task needs only the path and the
    // settings. settings_first below is derived from this table.
    const NODE_TABLE single_stage =
        joined({kFrame,
                kProject,
                {{kRoot, kSingleStageActions}, {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"}}});
    // CON_mPanorama declares its two sources as optional and the other two as plain, and the "?"
    // keeps the difference: a source that became mandatory would fail here though its name is the
    // same.
    const NODE_TABLE skybox = joined(
        {kFrame,
         kDataJson,
         kProject,
         kSkyboxCopies,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mSkyboxJson ACT_mCopyImages "
                  "ACT_mProjectJson"},
          {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
          {"CON_mPanorama_mCaptureDatazunth", "CON_mCaptureDatazunth"},
          {"CON_mPanorama",
           "?CON_mPanorama_mExtrasVisionTxt ?CON_mPanorama_mCaptureDatazunth CON_mSetting CON_mDataJson"},
          {"CON_mPanoramaSplitFile", "VAR_mWorkingPath CON_mPanorama CON_mDataJson"},
          {"ACT_mSkyboxJson",
           "CON_mSetting CON_mPanorama VAR_mWorkingPath CON_mPanoramaExist CON_mDataJson"}}});
    // No row here names CON_mDataJson or CON_mCaptureDatazunth, so neither kDataJson nor a capture
    // row is joined. ACT_mRemovePeople_mEnable depends on another action, ACT_mImagesJson, and not
    // only on data nodes.
    const NODE_TABLE people_removal = joined(
        {kFrame,
         kProject,
         kSkyboxCopies,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mSkyboxJson ACT_mImagesJson "
                  "ACT_mCopyImages ACT_mRemovePeople_mEnable ACT_mProjectJson"},
          {"CON_mPanorama", "CON_mPanorama_mExtrasVisionTxt"},
          {"CON_mPanoramaSplitFile", "VAR_mWorkingPath CON_mPanorama"},
          {"ACT_mSkyboxJson", "CON_mSetting CON_mPanorama VAR_mWorkingPath CON_mPanoramaExist"},
          {"ACT_mImagesJson", "CON_mSetting CON_mPanorama VAR_mWorkingPath CON_mPanoramaExist"},
          {"ACT_mRemovePeople_mEnable", "ACT_mImagesJson VAR_mWorkingPath"}}});
    // kProject is not joined, since kDepth holds the longer CON_mProject row with the panorama
    // size and the time texts.
    const NODE_TABLE depth = joined(
        {kFrame,
         kDataJson,
         kDepth,
         {{kRoot,
           "VAR_mWorkingPath ACT_mWorkingPath ACT_mImageMap ACT_mSplitDataJson ACT_mStitchDataJson "
           "ACT_mSFMDataBin ACT_mParametersJson ACT_mSplitImages ACT_mImagesIMUInfo ACT_mFloorGroupJson "
           "ACT_mProjectJson"}}});
    // The depth rows without the image maps: no image-map kinds in the split task.
    NODE_TABLE plain_depth =
        joined({kFrame,
                kDataJson,
                kDepth,
                {{kRoot, kPanoramicActions + " ACT_mImagesIMUInfo ACT_mFloorGroupJson ACT_mProjectJson"},
                 {"ACT_mSplitDataJson",
                  "VAR_mWorkingPath CON_mSetting CON_mPanoramaResolution CON_mPanoramaResolution"}}});
    // joined can replace rows but not drop them, so the two nodes are taken out afterwards. The
    // new root and split-task rows no longer name them, which leaves no row that refers to an
    // erased node.
    plain_depth.erase("CON_vImageMap");
    plain_depth.erase("ACT_mImageMap");
    // As with the depth tables, the project rows come from the group itself. Its CON_mProject does
    // without CON_mPanoramaResolution, a node these variants do not have.
    const NODE_TABLE point_cloud = joined(
        {kFrame,
         kDataJson,
         kPointCloud,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mStitchDataJson ACT_mSplitImages "
                  "ACT_mFloorGroupJson ACT_mProjectJson"}}});
    // ACT_mFloorGroupJson declares only the path and the settings here, unlike in the other
    // tables, where it also takes the capture node; hence there is no capture row.
    const NODE_TABLE single_floor = joined(
        {kFrame,
         kProject,
         {{kRoot,
           "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mFloorGroupJson ACT_mProjectJson"},
          {"ACT_mSplitDataJson", "VAR_mWorkingPath CON_mSetting"},
          {"ACT_mFloorGroupJson", "VAR_mWorkingPath CON_mSetting"}}});
    // ACT_mStitchDataJson names the capture node once, where kPanoramic, kDepth and kPointCloud
    // name it twice, so its row cannot be taken from those groups.
    const NODE_TABLE image_region_views = joined(
        {kFrame,
         kDataJson,
         kProject,
         kImageRegions,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mStitchDataJson ACT_mSplitImages "
                  "ACT_mSkyboxJson ACT_mProjectJson"},
          {"CON_mCaptureDatazunth", "VAR_mWorkingPath CON_mSetting"},
          {"CON_mStitchMainParam", "CON_mDataJson CON_mCaptureDatazunth"},
          {"ACT_mStitchDataJson", "VAR_mWorkingPath CON_mSetting CON_mStitchMainParam CON_mCaptureDatazunth"},
          {"ACT_mSplitImages", "VAR_mWorkingPath CON_mCaptureDatazunth CON_mImageROIDataMappingSet"},
          {"CON_mPanorama", "CON_mCaptureDatazunth CON_mImageROIDataMappingSet"},
          {"ACT_mSkyboxJson", "CON_mSetting CON_mPanorama VAR_mWorkingPath"}}});
    // CON_mPanorama draws on the vision text instead of the capture node, so this table has
    // neither a capture row nor kDataJson.
    const NODE_TABLE image_region_locations = joined(
        {kFrame,
         kProject,
         kImageRegions,
         {{kRoot, "VAR_mWorkingPath ACT_mWorkingPath ACT_mSplitDataJson ACT_mPanoramaJson ACT_mProjectJson"},
          {"CON_mPanorama_mExtrasVisionTxt", "VAR_mWorkingPath"},
          {"CON_mPanorama", "CON_mPanorama_mExtrasVisionTxt CON_mImageROIDataMappingSet"},
          {"ACT_mPanoramaJson", "CON_mSetting CON_mPanorama VAR_mWorkingPath"}}});

    // Works on a copy, so panoramic stays whole for types 1 and 12. Erasing the two nodes is not
    // enough: the root's row named them too and is rewritten to match.
    NODE_TABLE no_views = panoramic;
    no_views.erase("ACT_mImagesIMUInfo");
    no_views.erase("ACT_mFloorGroupJson");
    no_views[kRoot] = kPanoramicActions + " ACT_mProjectJson";
    NODE_TABLE settings_first = single_stage;
    // The same two names as in single_stage in the opposite order. Rows are compared as text, so
    // the order alone calls for a table of its own.
    settings_first["ACT_mSplitDataJson"] = "CON_mSetting VAR_mWorkingPath";

    // Types that declare alike share one table, so an edit to single_stage reaches 6, 11, 15, 23
    // and 24 at once, and 13 through settings_first. A type that begins to differ needs its own
    // copy first.
    return {{1, panoramic},
            {2, reconstructed},
            {3, indexed},
            {6, single_stage},
            {7, calibration},
            {8, skybox},
            {11, single_stage},
            {12, panoramic},
            {13, settings_first},
            {14, depth},
            {15, single_stage},
            {16, point_cloud},
            {17, image_region_views},
            {18, image_region_locations},
            {20, plain_depth},
            {22, depth},
            {23, single_stage},
            {24, single_stage},
            {25, point_cloud},
            {26, no_views},
            {27, plain_depth},
            {28, people_removal},
            {29, single_floor},
            {30, single_floor}};
}

// Built at the first call and kept for the rest of the run, so callers may hold on to the
// reference. Being const, the map cannot be read with operator[]; use find or at.
inline const std::map<std::int64_t, NODE_TABLE> &split_node_tables() {
    static const std::map<std::int64_t, NODE_TABLE> kTables = make_split_node_tables();
    return kTables;
}

// The fusion's table.
inline NODE_TABLE fusion_node_table() {
    // Written out without kFrame, because that group brings ACT_mWorkingPath, which the root's row
    // here does not declare. The order of the parts in the CON_mUpload row is checked like any
    // other.
    NODE_TABLE ret = {
        {kRoot, "VAR_mWorkingPath ACT_mCheckUploadFile ACT_mWebUploadJson ACT_mProjectJson"},
        {"VAR_mWorkingPath", ""},
        {"CON_mSettingXml", "VAR_mWorkingPath"},
        {"CON_mSetting", "CON_mSettingXml"},
        {"CON_mProject", "VAR_mWorkingPath"},
        {"CON_mUpload",
         "CON_mUploadPart1 CON_mUploadPart2 CON_mUploadPart2A CON_mUploadPart2B CON_mUploadPart3 "
         "CON_mUploadPart4 CON_mUploadPart5 CON_mUploadPart6 CON_mUploadPart7 CON_mUploadPart8 "
         "CON_mUploadPart9 CON_mUploadPart10"},
        {"ACT_mCheckUploadFile", "VAR_mWorkingPath CON_mUpload"},
        {"ACT_mWebUploadJson", "CON_mSetting VAR_mWorkingPath CON_mUpload"},
        {"ACT_mProjectJson", "VAR_mWorkingPath CON_mSetting CON_mProject"}};
    // The twelve parts have the same row, so only the endings are listed. They must agree with the
    // names in the CON_mUpload row: a part left out here would be reported as a node in no row of
    // the table.
    for (const char *part : {"1", "2", "2A", "2B", "3", "4", "5", "6", "7", "8", "9", "10"})
        ret[std::string("CON_mUploadPart") + part] = "VAR_mWorkingPath";
    return ret;
}

} // namespace split_test
