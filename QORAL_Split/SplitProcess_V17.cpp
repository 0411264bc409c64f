#include "SplitProcess_ImageRegion.hpp"
#include "SplitProcess_Panoramic.hpp"
// Variant 17, "SPLIT_V17": the panoramic captures of variant 12 with image regions. The capture is
// read as variant 12 reads it but for videos and floors, and a first source whose size is not
// known leaves its view without calibration instead of stopping the run; only the views that
// "extras/image-ROI.json" names have their sources checked and enter the skybox list.

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kStages17[] = {{"ImageROIProcess", ""}, {"SkyboxProcess", ""}};
constexpr ZANO::Plain<ZANO::STRU8> kRegionList17 = "images"_u8;

} // namespace

template <> class SplitProcess::Private::Implement<ARGC<17>> final : public VariantFrame<ARGC<17>> {
public:
    struct NDS_mPanoramaView : SplitToolkit::PANORAMA_VIEW {};
    struct NDS_mImageStitchFile : PanoramicProc::IMAGE_STITCH_FILE {};

    // "capture/data.zunth" with 26 "imgs" entries per point; no videos, no floors.
    struct CON_mCaptureDatazunth : PanoramicProc::VIEW_CAPTURE<NDS_mPanoramaView, NDS_mImageStitchFile> {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree) {
            PanoramicProc::declare_capture(
                tree, *this, 26,
                &PanoramicProc::read_stereo_point<NDS_mImageStitchFile,
                                                  PanoramicProc::BAD_RESOLUTION::WARNS>);
        }
    };

    using CON_mStitchMainParam = PanoramicNodes<ARGC<17>, kStages17>::CON_mStitchMainParam;
    using ACT_mSplitDataJson = ToolkitNodes<ARGC<17>, kStages17, SPLIT_TASK::STAGES>::ACT_mSplitDataJson;

    using REGIONS = ImageRegionNodes<ARGC<17>, kRegionList17>;
    using NDS_mImageROIRect = REGIONS::NDS_mImageROIRect;
    using NDS_mImageROIData = REGIONS::NDS_mImageROIData;
    using CON_mImageROIJson = REGIONS::CON_mImageROIJson;
    using CON_mImageROIData = REGIONS::CON_mImageROIData;
    using CON_mImageROIDataMappingSet = REGIONS::CON_mImageROIDataMappingSet;

    // The stitch task of every view; its video list is always empty.
    struct ACT_mStitchDataJson {
        explicit ACT_mStitchDataJson(SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            const CON_mStitchMainParam &main_param = tree.stack(ARGVP<CON_mStitchMainParam>);
            const auto &images = tree.stack(ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            tree.then([&path, &setting, &main_param, &images] {
                PanoramicProc::write_stitch_data_json(path.mWorkingPath, setting, main_param.mStitchMainParam,
                                                      images);
            });
        }
    };

    // The sources and calibration of the views the image regions name; nothing is copied.
    struct ACT_mSplitImages {
        explicit ACT_mSplitImages(SyntaxTree &tree) {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const auto &images = tree.stack(ARGVP<CON_mCaptureDatazunth>).mImageStitchFile;
            const CON_mImageROIDataMappingSet &regions = tree.stack(ARGVP<CON_mImageROIDataMappingSet>);
            tree.then([&path, &images, &regions] {
                ConsoleProc::info("ACT_mSplitImages");
                SplitToolkit::CaptureFileChecks checks(path.mWorkingPath);
                for (std::int64_t i = 0; i < images.length(); i++)
                    if (regions.mImageROIDataMappingSet.find(images[i].mName) != ZANO::VAR_NONE)
                        PanoramicProc::check_image_sources(checks, images[i]);
            });
        }
    };

    // The views the image regions name, in view order: each its position among the views as
    // device, 0 for a point's first view and 1 for its second as subdevice, and its room.
    struct CON_mPanorama {
        SkyboxProc::PANORAMAS mPanorama;

        explicit CON_mPanorama(SyntaxTree &tree) : mPanorama() {
            const auto &views = tree.stack(ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
            const CON_mImageROIDataMappingSet &regions = tree.stack(ARGVP<CON_mImageROIDataMappingSet>);
            tree.then([this, &views, &regions] {
                ConsoleProc::info("CON_mPanorama");
                ImageRegionProc::select_named(
                    views, regions.mImageROIDataMappingSet, mPanorama,
                    [](NDS_mPanorama &panorama, const NDS_mPanoramaView &view, std::int64_t i) {
                        panorama.mName = view.mName;
                        panorama.mDevice = i;
                        panorama.mSubdevice = i % 2;
                        panorama.mRoom = view.mRoom;
                    });
            });
        }
    };

    struct ACT_mSkyboxJson {
        explicit ACT_mSkyboxJson(SyntaxTree &tree) {
            ImageRegionProc::declare_list_writer<CON_mPanorama>(tree, "ACT_mSkyboxJson",
                                                                "caches/skybox.json");
        }
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mStitchDataJson, ACT_mSplitImages,
                        ACT_mSkyboxJson, ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<17>>();

} // namespace QORAL
