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
};

inline constexpr const char *kPanoramicBodies =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\n"
    "CON_mDataJson\nCON_mCaptureDatazunth\nCON_mStitchMainParam\n"
    "ACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
    "ACT_mSplitImages\nACT_mImagesIMUInfo\nACT_mFloorGroupJson\n"
    "CON_mProject\nACT_mProjectJson\n";

inline constexpr const char *kSingleStageBodies =
    "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mProject\nACT_mProjectJson\n";

inline constexpr VARIANT kVariants[] = {
    {1, "SplitProcess<SPLIT_V1>:", kPanoramicBodies, 361, "split-v1", 4},
    {7, "SplitProcess<SPLIT_V7>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nCON_mCaptureDatazunth\nACT_mSplitDataJson\n"
     "ACT_mSplitImages\nCON_mProject\nACT_mProjectJson\n",
     0, "split-v7", 0},
    {12, "SplitProcess<SPLIT_V12>:", kPanoramicBodies, 370, "split-v12", 6},
    // The capture and the scene description have the same play keys; the engine's queue, without
    // variant 12's two last actions, takes the capture first.
    {26, "SplitProcess<SPLIT_V26>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"
     "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nACT_mSFMDataBin\nACT_mParametersJson\n"
     "ACT_mSplitImages\nCON_mProject\nACT_mProjectJson\n",
     189, "split-v26", 4},
    // The single-stage types read nothing of a capture; 17 and 18 list the panoramas the image
    // regions name, 17 from its capture's views, 18 from the vision files.
    {11, "SplitProcess<SPLIT_V11>:", kSingleStageBodies, 91, "split-v11", 0},
    {13, "SplitProcess<SPLIT_V13>:", kSingleStageBodies, 96, "split-v13", 0},
    {15, "SplitProcess<SPLIT_V15>:", kSingleStageBodies, 89, "split-v15", 0},
    {17, "SplitProcess<SPLIT_V17>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mCaptureDatazunth\n"
     "CON_mDataJson\nCON_mStitchMainParam\nACT_mStitchDataJson\nCON_mImageROIJson\nCON_mImageROIData\n"
     "CON_mImageROIDataMappingSet\nACT_mSplitImages\nCON_mPanorama\nACT_mSkyboxJson\nCON_mProject\n"
     "ACT_mProjectJson\n",
     91, "split-v17", 6},
    {18, "SplitProcess<SPLIT_V18>:",
     "CON_mSettingXml\nCON_mSetting\nACT_mWorkingPath\nACT_mSplitDataJson\nCON_mImageROIJson\n"
     "CON_mImageROIData\nCON_mImageROIDataMappingSet\nCON_mPanorama_mExtrasVisionTxt\nCON_mPanorama\n"
     "ACT_mPanoramaJson\nCON_mProject\nACT_mProjectJson\n",
     93, "split-v18", 0},
    {23, "SplitProcess<SPLIT_V23>:", kSingleStageBodies, 48, "split-v23", 0},
    {24, "SplitProcess<SPLIT_V24>:", kSingleStageBodies, 94, "split-v24", 0},
};

// The row of split type type; a type without a row fails the test that asks.
inline const VARIANT &variant(std::int64_t type) {
    for (const VARIANT &row : kVariants)
        if (row.mType == type)
            return row;
    static const VARIANT kNone = {0, "", "", 0, "", 0};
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
