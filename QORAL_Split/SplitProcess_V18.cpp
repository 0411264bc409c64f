#include "SplitProcess_ImageRegion.hpp"
// Variant 18, "SPLIT_V18": scenes whose panoramas are the sweep locations of the vision files
// rather than a capture's views. Of those the image regions name, it writes the panorama list;
// no stitch task, no source check.

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kStages18[] = {{"ImageROI18Process", ""}, {"SkyboxProcess", ""}};
constexpr ZANO::Plain<ZANO::STRU8> kRegionList18 = "batch"_u8;

} // namespace

template <> class SplitProcess::Private::Implement<ARGC<18>> final : public VariantFrame<ARGC<18>> {
public:
    using ACT_mSplitDataJson = ToolkitNodes<ARGC<18>, kStages18, SPLIT_TASK::STAGES>::ACT_mSplitDataJson;

    using REGIONS = ImageRegionNodes<ARGC<18>, kRegionList18>;
    using NDS_mImageROIRect = REGIONS::NDS_mImageROIRect;
    using NDS_mImageROIData = REGIONS::NDS_mImageROIData;
    using CON_mImageROIJson = REGIONS::CON_mImageROIJson;
    using CON_mImageROIData = REGIONS::CON_mImageROIData;
    using CON_mImageROIDataMappingSet = REGIONS::CON_mImageROIDataMappingSet;

    // The sweep locations of "extras/vision.txt" and "extras/vision2.txt", read whatever the
    // settings and the scene's flags say.
    struct CON_mPanorama_mExtrasVisionTxt : SkyboxProc::PANORAMA_SOURCE {
        explicit CON_mPanorama_mExtrasVisionTxt(SyntaxTree &tree) : PANORAMA_SOURCE() {
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            tree.then([this, &path] {
                ImageRegionProc::read_vision_poses(path.mWorkingPath, mPanorama1, mIdMappingSet1,
                                                   mIdMappingSet2);
            });
        }
    };

    // The locations the image regions name, whole, in list order.
    struct CON_mPanorama {
        SkyboxProc::PANORAMAS mPanorama;

        explicit CON_mPanorama(SyntaxTree &tree) : mPanorama() {
            const SkyboxProc::PANORAMAS &locations =
                tree.stack(ARGVP<CON_mPanorama_mExtrasVisionTxt>).mPanorama1;
            const CON_mImageROIDataMappingSet &regions = tree.stack(ARGVP<CON_mImageROIDataMappingSet>);
            tree.then([this, &locations, &regions] {
                ConsoleProc::info("CON_mPanorama");
                ImageRegionProc::select_named(locations, regions.mImageROIDataMappingSet, mPanorama,
                                              [](NDS_mPanorama &panorama, const NDS_mPanorama &location,
                                                 std::int64_t) { panorama = location; });
            });
        }
    };

    struct ACT_mPanoramaJson {
        explicit ACT_mPanoramaJson(SyntaxTree &tree) {
            ImageRegionProc::declare_list_writer<CON_mPanorama>(tree, "ACT_mPanoramaJson",
                                                                "caches/panorama.json");
        }
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mPanoramaJson, ACT_mProjectJson>();
    }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<18>>();

} // namespace QORAL
