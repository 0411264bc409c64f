#pragma once
// Each split variant that runs, in one place: its banner, the bodies it plays in order, and what
// its sample scene in examples/ writes. The unit tests of a variant and the end-to-end tests of
// the samples both read this table; a new variant adds its row.

#include <cstddef>
#include <cstdint>
#include <string>

namespace split_test {

struct VARIANT {
    std::int64_t mType;
    const char *mBanner;
    // The bodies' lines between the working folder's line and the time the run took.
    const char *mBodies;
    // The size of "caches/split_data.json", which only its blocks make; 0 where it follows the
    // capture.
    std::size_t mSplitData;
    // The sample scene's folder under examples/ and the views of its "caches/stitch_data.json".
    const char *mSample;
    std::size_t mSampleViews;
    // The sample's bodies where its run prints lines of its own (the expected time of its views);
    // null where they are mBodies.
    const char *mSampleBodies;
};

// Every split type that runs, in the order of the dispatch table: the tests' own list, which the
// dispatch table and the documents are held to. A new type joins it, and gets its row below where
// its bodies are fixed.
inline constexpr std::int64_t kSplitTypes[] = {1,  2,  3,  6,  7,  8,  11, 12, 13, 14, 15, 16,
                                               17, 18, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30};

inline std::string split_type_name(std::int64_t type) { return "SPLIT_V" + std::to_string(type); }

inline constexpr const char *kPanoramicBodies =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
    "CON_mDataJson\nCON_mCaptureDatazunth\nCON_mStitchMainParam\n"
    "ACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
    "ACT_mSplitImages\nACT_mImagesIMUInfo\nACT_mFloorGroupJson\n"
    "CON_mProject\nACT_mProjectJson\n";

inline constexpr const char *kReconstructedBodies2 =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nACT_mSFMDataBin\n"
    "CON_mCaptureDatazunth\nCON_mPanoramaSplitFile\nACT_mSplitImages\nACT_mFloorGroupJson\nCON_mProject\n"
    "ACT_mProjectJson\n";

// The bodies of variants 16 and 25 up to the project record, which prints the expected time.
#define POINT_CLOUD_BODIES                                                                                   \
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"           \
    "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nCON_mPanoramaSplitFile\nACT_mSplitImages\n"   \
    "ACT_mFloorGroupJson\nSUB_mBuildAlignIntString\nSUB_mBuildTimePointString\nCON_mProject\n"

inline constexpr const char *kSingleFloorBodies = "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\n"
                                                  "ACT_mSplitDataJson\nACT_mFloorGroupJson\nCON_mProject\n"
                                                  "ACT_mProjectJson\n";

inline constexpr const char *kSingleStageBodies =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mProject\nACT_mProjectJson\n";

inline constexpr VARIANT kVariants[] = {
    {1, "SplitProcess<SPLIT_V1>:", kPanoramicBodies, 361, "split-v1", 4, nullptr},
    {7, "SplitProcess<SPLIT_V7>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\nACT_mSplitDataJson\n"
     "ACT_mSplitImages\nCON_mProject\nACT_mProjectJson\n",
     0, "split-v7", 0, nullptr},
    {12, "SplitProcess<SPLIT_V12>:", kPanoramicBodies, 370, "split-v12", 6, nullptr},
    // The capture and the scene description have the same play keys; the engine's queue, without
    // variant 12's two last actions, takes the capture first.
    {26, "SplitProcess<SPLIT_V26>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"
     "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
     "ACT_mSplitImages\nCON_mProject\nACT_mProjectJson\n",
     189, "split-v26", 4, nullptr},
    {2, "SplitProcess<SPLIT_V2>:", kReconstructedBodies2, 314, "split-v2", 0, nullptr},
    {3, "SplitProcess<SPLIT_V3>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"
     "ACT_mImagesJson\nACT_mSFMDataBin\nACT_mParametersJson\nCON_mPanoramaSplitFile\nACT_mSplitImages\n"
     "ACT_mFloorGroupJson\nCON_mProject\nACT_mProjectJson\n",
     314, "split-v3", 0, nullptr},
    {6, "SplitProcess<SPLIT_V6>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mProject\nACT_mProjectJson\n",
     136, "split-v6", 0, nullptr},
    // Variants 8 and 28 have no row: the bodies variant 8 plays follow the scene's flags (it
    // chooses its source while the graph plays), and variant 28 runs the converter beside the
    // program. split_v8_test, split_v28_test and split_skybox_e2e_test show theirs.

    // The point-cloud variants: their bodies with an ignored capture, which expects no time.
    {16, "SplitProcess<SPLIT_V16>:", POINT_CLOUD_BODIES "expect_time = 0\nACT_mProjectJson\n", 434,
     "split-v16", 3, POINT_CLOUD_BODIES "expect_time = 720\nACT_mProjectJson\n"},
    {25, "SplitProcess<SPLIT_V25>:", POINT_CLOUD_BODIES "expect_time = 0\nACT_mProjectJson\n", 434,
     "split-v25", 2, POINT_CLOUD_BODIES "expect_time = 480\nACT_mProjectJson\n"},
    {29, "SplitProcess<SPLIT_V29>:", kSingleFloorBodies, 378, "split-v29", 0, nullptr},
    {30, "SplitProcess<SPLIT_V30>:", kSingleFloorBodies, 472, "split-v30", 0, nullptr},

    // The single-stage types read nothing of a capture; 17 and 18 list the panoramas the image
    // regions name, 17 from its capture's views, 18 from the vision files.
    {11, "SplitProcess<SPLIT_V11>:", kSingleStageBodies, 91, "split-v11", 0, nullptr},
    {13, "SplitProcess<SPLIT_V13>:", kSingleStageBodies, 96, "split-v13", 0, nullptr},
    {15, "SplitProcess<SPLIT_V15>:", kSingleStageBodies, 89, "split-v15", 0, nullptr},
    {17, "SplitProcess<SPLIT_V17>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"
     "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nCON_mImageROIJson\nCON_mImageROIData\n"
     "CON_mImageROIDataMappingSet\nACT_mSplitImages\nCON_mPanorama\nACT_mSkyboxJson\nCON_mProject\n"
     "ACT_mProjectJson\n",
     91, "split-v17", 6, nullptr},
    {18, "SplitProcess<SPLIT_V18>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mImageROIJson\n"
     "CON_mImageROIData\nCON_mImageROIDataMappingSet\nCON_mPanorama_mExtrasVisionTxt\nCON_mPanorama\n"
     "ACT_mPanoramaJson\nCON_mProject\nACT_mProjectJson\n",
     93, "split-v18", 0, nullptr},
    {23, "SplitProcess<SPLIT_V23>:", kSingleStageBodies, 48, "split-v23", 0, nullptr},
    {24, "SplitProcess<SPLIT_V24>:", kSingleStageBodies, 94, "split-v24", 0, nullptr},
};

#undef POINT_CLOUD_BODIES

// The row of split type type; a type without a row fails the test that asks.
inline const VARIANT &variant(std::int64_t type) {
    for (const VARIANT &row : kVariants)
        if (row.mType == type)
            return row;
    static const VARIANT kNone = {0, "", "", 0, "", 0, nullptr};
    return kNone;
}

// The console lines of a run between the working folder's line and the time it took.
inline std::string body_lines(const std::string &output) {
    const auto begin = output.find(")\n");
    const auto end = output.find("total time costs");
    if (begin == std::string::npos)
        return output;
    return output.substr(begin + 2, end == std::string::npos ? std::string::npos : end - begin - 2);
}

} // namespace split_test
