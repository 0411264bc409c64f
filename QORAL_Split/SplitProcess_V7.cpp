#include "SplitToolkit.hpp"
// Variant 7, "SPLIT_V7": the task of the calibration stage. The capture's "calibration" chooses
// what the stage does with the points' images: calibrate from every point, or analyse or shade
// from the one point. Against variant 1: the same images and tables, but no stitch task, copies,
// videos or floors, and a split task that lists the images.

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::JsonParser;
using ZANO::SyntaxTree;
using ZANO::VAR_NONE;

using ZANO::operator""_u8;

namespace {

// The block that takes the calibration's members, found by its name as the task is written.
constexpr ZANO::Plain<char> kCalibrationBlock7 = "CalibMainProcess";
constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks7[] = {{kCalibrationBlock7, ""}, {"SkyboxProcess", ""}};

// The point-key checks under this variant's own register names, which its failure texts show.
const SplitToolkit::POINT_KEY_CHECKS kPointKeyChecks7 = {
    .mIndexGiven = [](std::int64_t r10x) { dynamic_assert(r10x != VAR_NONE); },
    .mNameGiven = [](const SplitToolkit::TEXT &r11x) { dynamic_assert(!r11x.empty ()); },
    .mNameNew = [](std::int64_t jx) { dynamic_assert(jx == VAR_NONE); },
};

// What the stage does with the points' images, one mode of the capture's "calibration".
struct CALIBRATION_MODE {
    bool mCalibration = false;
    bool mAnalysis = false;
    bool mShading = false;
};

// The calibration of the variant's camera: four images a view.
constexpr const SplitToolkit::CALIBRATION_KIND &kCalibration7 = SplitToolkit::kFourImageCalibration;

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<7>> final : public SplitProcess::Private::VariantFrame<ARGC<7>> {
public:
    using TEXT = SplitToolkit::TEXT;

    // One view of a calibration point: variant 1's record without name and raw images.
    struct NDS_mImageStitchFile {
        TEXT mDst1;
        SplitToolkit::TEXTS<4> mSrc1;
        SplitToolkit::TEXTS<4> mSrc2;
        TEXT mConfig;
        bool mHdr;
        std::int64_t mResolution;
        bool mIsMain;

        NDS_mImageStitchFile()
            : mDst1(), mSrc1(), mSrc2(), mConfig(), mHdr(false), mResolution(0), mIsMain(false) {}
    };

    // "capture/data.zunth" with 14 "imgs" entries per point. In analysis and shading mode the one
    // point's first four sources move to their own list and the views are emptied.
    struct CON_mCaptureDatazunth {
        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        Array<NDS_mImageStitchFile> mImageStitchFile;
        ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;
        SplitToolkit::TEXTS<4> mAnalysisRaw;
        SplitToolkit::TEXTS<4> mShadingRaw;
        bool mCalibration;
        bool mAnalysis;
        bool mShading;

        explicit CON_mCaptureDatazunth(SyntaxTree &tree);

    private:
        void read(const ZANO::String<char> &working_path, const CON_mSetting &setting);
        void read_point(const SplitToolkit::CAPTURE_POINT &point, std::int64_t index, std::int64_t ix);
    };

    struct ACT_mSplitDataJson {
        explicit ACT_mSplitDataJson(SyntaxTree &tree);
    };

    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(SyntaxTree &tree);
    };

    // The capture record, declared once more: a node declares it once for each member it hands
    // its body.
    static const CON_mCaptureDatazunth &capture(SyntaxTree &tree) {
        return tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>);
    }

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mSplitImages, ACT_mProjectJson>();
    }
};

using V7 = SplitProcess::Private::Implement<ARGC<7>>;

V7::CON_mCaptureDatazunth::CON_mCaptureDatazunth(SyntaxTree &tree)
    : mName(), mCamType(), mResolution(), mImageStitchFile(), mPointViewList(), mPointNameSet(),
      mAnalysisRaw(), mShadingRaw(), mCalibration(false), mAnalysis(false), mShading(false) {
    const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
    tree.then([this, &path, &setting] { read(path.mWorkingPath, setting); });
}

void V7::CON_mCaptureDatazunth::read(const ZANO::String<char> &working_path, const CON_mSetting &setting) {
    SplitToolkit::read_capture_description(
        working_path, setting, *this, "CON_mCaptureDatazunth",
        [this](const CaptureDescription &description, const Array<JsonParser> &points) {
            // The modes by "calibration": none, calibration, analysis, shading.
            const Array<CALIBRATION_MODE, ARGC<4>> r5x = {
                {.mCalibration = false, .mAnalysis = false, .mShading = false},
                {.mCalibration = true, .mAnalysis = false, .mShading = false},
                {.mCalibration = false, .mAnalysis = true, .mShading = false},
                {.mCalibration = false, .mAnalysis = false, .mShading = true},
            };
            const std::int64_t r4x = description.root().child("calibration"_u8).value(std::int64_t(0));
            dynamic_assert(r4x >= 0 && r4x < r5x.length ());
            mCalibration = r5x[r4x].mCalibration;
            mAnalysis = r5x[r4x].mAnalysis;
            mShading = r5x[r4x].mShading;
            mImageStitchFile = Array<NDS_mImageStitchFile>(2 * points.length());
            const SplitToolkit::POINT_SHAPE shape{.mEntries = SplitToolkit::POINT_ENTRIES::WINDOW,
                                                  .mWindow = 14,
                                                  .mViews = 2,
                                                  .mKeyChecks = kPointKeyChecks7};
            SplitToolkit::read_points(description, points, shape, *this,
                                      [this](const SplitToolkit::CAPTURE_POINT &point, std::int64_t index,
                                             std::int64_t ix) { read_point(point, index, ix); });
            // The one point of an analysis or a shading gives its sources, and no views.
            const auto take_sources = [this](SplitToolkit::TEXTS<4> &sources) {
                dynamic_assert(mImageStitchFile.length () == 2);
                sources = mImageStitchFile[0].mSrc1;
                mImageStitchFile = Array<NDS_mImageStitchFile>();
                mPointViewList.clear();
                mPointNameSet.clear();
            };
            if (mAnalysis)
                take_sources(mAnalysisRaw);
            if (mShading)
                take_sources(mShadingRaw);
        });
}

// The first view's sources are entries 2 to 5 (and 6 to 9 as the second exposure), its
// calibration file by the first source's size; the second view's are 6 to 9, or 10 to 13 after
// two exposures. A shading takes entries 0 to 3, an analysis 2 to 5, for both views.
void V7::CON_mCaptureDatazunth::read_point(const SplitToolkit::CAPTURE_POINT &point, std::int64_t index,
                                           std::int64_t ix) {
    NDS_mImageStitchFile &first = mImageStitchFile[ix];
    NDS_mImageStitchFile &second = mImageStitchFile[ix + 1];
    first.mDst1 = SplitToolkit::join("caches/images/", SplitToolkit::view_name(index, 0), ".jpg");
    const std::int64_t first_base = mShading ? 0 : 2;
    for (std::int64_t k = 0; k < 4; k++)
        first.mSrc1[k] = point.file(first_base + k);
    first.mResolution = 1;
    if (!mShading && !mAnalysis) {
        if (point.mHdr == 1) {
            for (std::int64_t k = 0; k < 4; k++)
                first.mSrc2[k] = point.file(6 + k);
            first.mHdr = true;
            first.mResolution = 3;
        } else if (point.mHdr != 0) {
            dynamic_assert(false);
        }
    }
    const std::int64_t second_base = mShading ? 0 : (mAnalysis ? 2 : (first.mHdr ? 10 : 6));
    SplitToolkit::check_entry_count(point, second_base + 4);
    // The loader reports a missing source itself.
    if (!mShading && !mAnalysis)
        first.mConfig = SplitToolkit::calibration_of(point.mDescription.in_working_path(first.mSrc1[0]),
                                                     kCalibration7.mFirst);
    second.mDst1 = SplitToolkit::join("caches/images/", SplitToolkit::view_name(index, 1), ".jpg");
    for (std::int64_t k = 0; k < 4; k++)
        second.mSrc1[k] = point.file(second_base + k);
    if (!mShading && !mAnalysis)
        second.mConfig = TEXT(kCalibration7.mSecond);
    second.mResolution = 2;
}

V7::ACT_mSplitDataJson::ACT_mSplitDataJson(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
    const Array<NDS_mImageStitchFile> &images = capture(tree).mImageStitchFile;
    // The point-name index, its names and its pairs, both handed to the body; the pairs alone give
    // the points in the order they were read.
    const ZANO::Set<TEXT> &names = capture(tree).mPointNameSet;
    const ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> &pairs = capture(tree).mPointViewList;
    const bool &calibration = capture(tree).mCalibration;
    const bool &analysis = capture(tree).mAnalysis;
    const bool &shading = capture(tree).mShading;
    const SplitToolkit::TEXTS<4> &analysis_raw = capture(tree).mAnalysisRaw;
    const SplitToolkit::TEXTS<4> &shading_raw = capture(tree).mShadingRaw;
    const auto write_calibration = [&images, &names, &pairs, &calibration, &analysis, &shading, &analysis_raw,
                                    &shading_raw](TaskFileWriter &writer,
                                                  const SplitToolkit::SPLIT_BLOCK &block) {
        if (!ZANO::String<char>(block.mName).equal(kCalibrationBlock7))
            return;
        writer.boolean_member("enable_calib_main_calib", calibration);
        writer.boolean_member("enable_calib_main_analysis", analysis);
        writer.boolean_member("enable_calib_main_shading", shading);
        for (const auto &[key, sources] : {std::pair{ZANO::Plain<char>("analysis_raw"), &analysis_raw},
                                           std::pair{ZANO::Plain<char>("shading_raw"), &shading_raw}}) {
            writer.open_object(key);
            for (std::int64_t k = 0; k < 4; k++) {
                writer.key("src", k + 1);
                writer.text((*sources)[k]);
            }
            writer.close_object();
        }
        // One element per point, in the order the points were read.
        writer.open_array("calib_file");
        for (const Array<std::int64_t, ARGC<2>> &pair : pairs) {
            const NDS_mImageStitchFile &first = images[pair[0]];
            const NDS_mImageStitchFile &second = images[pair[1]];
            writer.open_element();
            const SplitToolkit::TEXTS<4> *const groups[] = {&first.mSrc1, &first.mSrc2, &second.mSrc1};
            for (std::int64_t g = 0; g < 3; g++) {
                for (std::int64_t k = 0; k < 4; k++) {
                    writer.key("src", 4 * g + k);
                    writer.text((*groups[g])[k]);
                }
            }
            writer.boolean_member("hdr", first.mHdr);
            writer.close_object();
        }
        writer.close_array();
    };
    tree.then([&path, &setting, write_calibration] {
        SplitToolkit::write_split_data_json(path.mWorkingPath, setting, kSplitBlocks7, write_calibration);
    });
}

V7::ACT_mSplitImages::ACT_mSplitImages(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
    const Array<NDS_mImageStitchFile> &images = capture(tree).mImageStitchFile;
    const bool &analysis = capture(tree).mAnalysis;
    const bool &shading = capture(tree).mShading;
    const SplitToolkit::TEXTS<4> &analysis_raw = capture(tree).mAnalysisRaw;
    const SplitToolkit::TEXTS<4> &shading_raw = capture(tree).mShadingRaw;
    tree.then([&path, &images, &analysis, &shading, &analysis_raw, &shading_raw] {
        ConsoleProc::info("ACT_mSplitImages");
        SplitToolkit::CaptureFileChecks checks(path.mWorkingPath);
        for (const NDS_mImageStitchFile &image : images) {
            for (std::int64_t k = 0; k < 4; k++)
                checks.check(image.mSrc1[k]);
            for (std::int64_t k = 0; image.mHdr && k < 4; k++)
                checks.check(image.mSrc2[k]);
        }
        for (std::int64_t k = 0; analysis && k < 4; k++)
            checks.check(analysis_raw[k]);
        for (std::int64_t k = 0; shading && k < 4; k++)
            checks.check(shading_raw[k]);
    });
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<7>>();

} // namespace QORAL
