#include "SplitProcess_Skybox.hpp"
// Variant 8, "SPLIT_V8": skybox scenes whose panoramas come from the vision file or, without one,
// from the capture description's points, two views each. "data.json" chooses the source while the
// graph plays; against variant 28: no image list and no people removal.

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::JsonParser;
using ZANO::SyntaxTree;

using ZANO::VAR_NONE;

namespace {

// The point-key checks under this variant's own register names, which its failure texts show.
const SplitToolkit::POINT_KEY_CHECKS kPointKeyChecks8 = {
    .mIndexGiven = [](std::int64_t r5x) { dynamic_assert(r5x != VAR_NONE); },
    .mNameGiven = [](const SplitToolkit::TEXT &r6x) { dynamic_assert(!r6x.empty ()); },
    .mNameNew = [](std::int64_t jx) { dynamic_assert(jx == VAR_NONE); },
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<8>> final : public SplitProcess::Private::VariantFrame<ARGC<8>> {
public:
    using NODES = SkyboxNodes<ARGC<8>, SCENE_FLAGS::FOLLOWED>;
    using TEXT = SplitToolkit::TEXT;

    struct NDS_mPanoramaView : SkyboxProc::CAPTURE_VIEW {};

    // The points of "capture/data.zunth", two views each.
    struct CON_mCaptureDatazunth : SkyboxProc::POINT_CAPTURE<NDS_mPanoramaView> {
        explicit CON_mCaptureDatazunth(SyntaxTree &tree);
    };

    // One panorama per view of the capture.
    struct CON_mPanorama_mCaptureDatazunth : SkyboxProc::PANORAMA_SOURCE {
        explicit CON_mPanorama_mCaptureDatazunth(SyntaxTree &tree);
    };

    using CON_mPanorama_mExtrasVisionTxt = NODES::CON_mPanorama_mExtrasVisionTxt;

    // The source's list: the vision file's when "data.json" says the scene has one, else the
    // capture's unless the capture is ignored, else none.
    struct CON_mPanorama {
        SkyboxProc::PANORAMAS mPanorama;
        explicit CON_mPanorama(SyntaxTree &tree);
    };

    using CON_mPanoramaSplitFile = NODES::CON_mPanoramaSplitFile;
    using CON_mPanoramaExist = NODES::CON_mPanoramaExist;
    using ACT_mSplitDataJson = NODES::ACT_mSplitDataJson;
    using ACT_mSkyboxJson = NODES::ACT_mSkyboxJson;
    using ACT_mCopyImages = NODES::ACT_mCopyImages;

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mSkyboxJson, ACT_mCopyImages,
                        ACT_mProjectJson>();
    }
};

using V8 = SplitProcess::Private::Implement<ARGC<8>>;

V8::CON_mCaptureDatazunth::CON_mCaptureDatazunth(SyntaxTree &tree) : POINT_CAPTURE() {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    tree.then([this, &path, &setting] {
        SplitToolkit::read_capture_description(
            path.mWorkingPath, setting, *this, "CON_mCaptureDatazunth",
            [this](const CaptureDescription &description, const ZANO::Array<JsonParser> &points) {
                mPanoramaView = ZANO::Array<NDS_mPanoramaView>(2 * points.length());
                const SplitToolkit::POINT_SHAPE shape{.mEntries = SplitToolkit::POINT_ENTRIES::NONE,
                                                      .mViews = 2,
                                                      .mKeyChecks = kPointKeyChecks8};
                SplitToolkit::read_points(
                    description, points, shape, *this,
                    [this](const SplitToolkit::CAPTURE_POINT &point, std::int64_t index, std::int64_t ix) {
                        SplitToolkit::read_view_pair(point.mPoint, index, mPanoramaView[ix],
                                                     mPanoramaView[ix + 1]);
                        mPanoramaView[ix + 1].mSub = 1;
                    });
            });
    });
}

V8::CON_mPanorama_mCaptureDatazunth::CON_mPanorama_mCaptureDatazunth(SyntaxTree &tree) : PANORAMA_SOURCE() {
    const ZANO::Array<NDS_mPanoramaView> &views = tree.stack(ARGVP<CON_mCaptureDatazunth>).mPanoramaView;
    tree.then([this, &views] {
        ConsoleProc::info("CON_mPanorama_mCaptureDatazunth");
        mPanorama1 = SkyboxProc::PANORAMAS(views.length());
        for (std::int64_t v = 0; v < views.length(); v++) {
            NDS_mPanorama &panorama = mPanorama1[mPanorama1.insert()];
            panorama.mName = views[v].mName;
            panorama.mDevice = v;
            panorama.mSubdevice = views[v].mSub;
            panorama.mRoom = views[v].mRoom;
        }
    });
}

// The source is taken up in the once body, and only its own nodes play; the other is dropped
// unplayed, so its file is never opened.
V8::CON_mPanorama::CON_mPanorama(SyntaxTree &tree) : mPanorama() {
    tree.maybe(ARGVP<CON_mPanorama_mExtrasVisionTxt>);
    tree.maybe(ARGVP<CON_mPanorama_mCaptureDatazunth>);
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    const CON_mDataJson &data_json = tree.stack(ARGVP<CON_mDataJson>);
    tree.once([this, &tree, &setting, &data_json] {
        ConsoleProc::info("CON_mPanorama");
        const SkyboxProc::PANORAMAS *source = nullptr;
        if (data_json.mHasVisionTxt)
            source = &tree.stack(ARGVP<CON_mPanorama_mExtrasVisionTxt>).mPanorama1;
        else if (!setting.mIgnoreCaptureData)
            source = &tree.stack(ARGVP<CON_mPanorama_mCaptureDatazunth>).mPanorama1;
        if (source == nullptr)
            return;
        tree.then([this, source] { mPanorama = *source; });
    });
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<8>>();

} // namespace QORAL
