#pragma once
// What the skybox scenes share: the panorama record and list, the vision file "extras/vision.txt"
// and its reader, the image pairs of the panoramas with the set of those whose image exists, their
// copy and the skybox list "caches/skybox.json".
//
// A skybox variant names the node types of SkyboxNodes over its own CON_mPanorama, a record
// whose mPanorama is the scene's panorama list.

#include "SplitProcess_Images.hpp"
#include "zano_geometry.hpp"

#include <cstdint>

namespace QORAL {

// One panorama of a skybox scene. Its position in the scene's list is its identity everywhere
// downstream: the "id" of both lists, the index of its image pair and of its existence bit.
struct SplitProcess::Private::Implement<ZANO::ARGC<0>>::NDS_mPanorama {
    ZANO::String<ZANO::STRU8> mName;
    // The pose and its inverse; no source of the split fills them, no writer reads them.
    ZANO::Array<ZANO::Matrix<double>, ZANO::ARGC<2>> mPose;
    std::int64_t mGroup;
    std::int64_t mSubgroup;
    std::int64_t mDevice;
    std::int64_t mSubdevice;
    std::int64_t mRoom;
    ZANO::BitSet<> mVisibles;

    NDS_mPanorama()
        : mName(), mPose(), mGroup(0), mSubgroup(0), mDevice(0), mSubdevice(0), mRoom(0), mVisibles() {}
};

using NDS_mPanorama = SplitProcess::Private::Implement<ZANO::ARGC<0>>::NDS_mPanorama;

class SkyboxProc {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    using PANORAMAS = ZANO::ArrayList<NDS_mPanorama>;
    using FILE_PAIRS = ImageCopyProc::FILE_PAIRS;

    // One view of a capture point of variant 8, with its place in its point (mSub): 0 for the
    // point's first view, 1 for its second.
    struct CAPTURE_VIEW {
        TEXT mName;
        ZANO::Array<double, ZANO::ARGC<3>> mPos;
        ZANO::Array<double, ZANO::ARGC<3>> mEuler;
        std::int64_t mRoom;
        std::int64_t mSub;
        TEXT mImu;

        CAPTURE_VIEW() : mName(), mPos(), mEuler(), mRoom(0), mSub(0), mImu() {}
    };

    // The capture record of variant 8: its points' views, two a point, and the point index that
    // refuses a second point of the same name; nothing else of the capture is used.
    template <class VIEW> struct POINT_CAPTURE {
        TEXT mName;
        TEXT mCamType;
        ZANO::String<char> mResolution;
        ZANO::Array<VIEW> mPanoramaView;
        ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> mPointViewList;
        ZANO::Set<TEXT> mPointNameSet;

        POINT_CAPTURE()
            : mName(), mCamType(), mResolution(), mPanoramaView(), mPointViewList(), mPointNameSet() {}
    };

    // The value of a node that reads a source of panoramas: the list, and two lookup sets that
    // the vision readers use as scratch space and leave empty. No other node reads the sets.
    struct PANORAMA_SOURCE {
        PANORAMAS mPanorama1;
        ZANO::Set<std::int64_t> mIdMappingSet1;
        ZANO::Set<std::int64_t> mIdMappingSet2;

        PANORAMA_SOURCE() : mPanorama1(), mIdMappingSet1(), mIdMappingSet2() {}
    };

    // The skybox scene's split task: the skybox stage alone.
    static constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks[] = {{"SkyboxProcess", ""}};

    // The panoramas of working path + "extras/vision.txt", in file order. A missing file fails in
    // the load, a text that is no JSON in the parser; an entry with a negative "id" fails "r5x >=
    // 0", without "uuid" "!mPanorama1[ix].mName.empty ()", with a negative "group" "r6x >= 0",
    // "subgroup" "r7x >= 0"; a uuid that is no plain file name is refused with the line naming
    // the file. The list keeps the entries before the one that failed. The lookup sets are
    // emptied at the end.
    static void read_vision(const ZANO::String<char> &working_path, PANORAMAS &mPanorama1,
                            ZANO::Set<std::int64_t> &mIdMappingSet1, ZANO::Set<std::int64_t> &mIdMappingSet2);

    // Per panorama, in list order, "caches/images/" and "extras/images/" with its name and ".jpg".
    static FILE_PAIRS panorama_pairs(const ZANO::String<char> &working_path, const PANORAMAS &panoramas);

    // Bit i set when the source of pair i is a file. A source the system hides (in a folder the
    // user cannot search) is named with its reason and fails, rather than leaving its panorama out.
    static ZANO::BitSet<> existing_sources(const FILE_PAIRS &pairs);

    // "caches/skybox.json": one entry per panorama whose image exists. A panorama without a
    // pair has no image. Fails before saving when the text does not fit.
    static void write_skybox_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                  const PANORAMAS &panoramas, const ZANO::BitSet<> &exist);

    // The same list of every panorama, at working path + file: the image-region variants list
    // all they keep, variant 17 in "caches/skybox.json", variant 18 in "caches/panorama.json".
    static void write_panorama_list(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                    const PANORAMAS &panoramas, const ZANO::Plain<char> &file);

private:
    // The list of the panoramas whose bit of exist is set, or of all without exist.
    static void write_list(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                           const PANORAMAS &panoramas, const ZANO::BitSet<> *exist,
                           const ZANO::Plain<char> &file);
};

// Whether a skybox variant's nodes follow the scene's "data.json" (variant 8): no image pairs
// without "has_source_images", no skybox list without "has_vision_txt".
enum class SCENE_FLAGS { IGNORED, FOLLOWED };

// The node types of skybox variant ARG over its CON_mPanorama, Implement<ARG>::CON_mPanorama,
// following the scene's flags as FLAGS says.
template <class ARG, SCENE_FLAGS FLAGS> struct SkyboxNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using VAR_mWorkingPath = SHARED::VAR_mWorkingPath;
    using CON_mSetting = SHARED::CON_mSetting;
    using CON_mDataJson = SHARED::CON_mDataJson;

    // Looked up only in the constructors' bodies, where the variant's class is complete.
    static const SkyboxProc::PANORAMAS &panoramas(ZANO::SyntaxTree &tree) {
        using PANORAMA = typename SplitProcess::Private::Implement<ARG>::CON_mPanorama;
        return tree.stack(ZANO::ARGVP<PANORAMA>).mPanorama;
    }

    struct CON_mPanorama_mExtrasVisionTxt : SkyboxProc::PANORAMA_SOURCE {
        explicit CON_mPanorama_mExtrasVisionTxt(ZANO::SyntaxTree &tree) : PANORAMA_SOURCE() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            tree.then([this, &path] {
                SkyboxProc::read_vision(path.mWorkingPath, mPanorama1, mIdMappingSet1, mIdMappingSet2);
            });
        }
    };

    struct CON_mPanoramaSplitFile {
        SkyboxProc::FILE_PAIRS mPanoramaSplitFile;

        explicit CON_mPanoramaSplitFile(ZANO::SyntaxTree &tree) : mPanoramaSplitFile() {
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const SkyboxProc::PANORAMAS &list = panoramas(tree);
            const CON_mDataJson *data_json = nullptr;
            if constexpr (FLAGS == SCENE_FLAGS::FOLLOWED)
                data_json = &tree.stack(ZANO::ARGVP<CON_mDataJson>);
            tree.then([this, &path, &list, data_json] {
                ConsoleProc::info("CON_mPanoramaSplitFile");
                if (data_json != nullptr && !data_json->mHasSourceImages)
                    return;
                mPanoramaSplitFile = SkyboxProc::panorama_pairs(path.mWorkingPath, list);
            });
        }
    };

    struct CON_mPanoramaExist {
        ZANO::BitSet<> mPanoramaExist;

        explicit CON_mPanoramaExist(ZANO::SyntaxTree &tree) : mPanoramaExist() {
            const SkyboxProc::FILE_PAIRS &list =
                tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitFile;
            tree.then([this, &list] {
                ConsoleProc::info("CON_mPanoramaExist");
                mPanoramaExist = SkyboxProc::existing_sources(list);
            });
        }
    };

    using ACT_mSplitDataJson = typename ToolkitNodes<ARG, SkyboxProc::kSplitBlocks>::ACT_mSplitDataJson;

    struct ACT_mSkyboxJson {
        explicit ACT_mSkyboxJson(ZANO::SyntaxTree &tree) {
            const CON_mSetting &setting = tree.stack(ZANO::ARGVP<CON_mSetting>);
            const SkyboxProc::PANORAMAS &list = panoramas(tree);
            const VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<VAR_mWorkingPath>);
            const ZANO::BitSet<> &exist = tree.stack(ZANO::ARGVP<CON_mPanoramaExist>).mPanoramaExist;
            const CON_mDataJson *data_json = nullptr;
            if constexpr (FLAGS == SCENE_FLAGS::FOLLOWED)
                data_json = &tree.stack(ZANO::ARGVP<CON_mDataJson>);
            tree.then([&setting, &list, &path, &exist, data_json] {
                ConsoleProc::info("ACT_mSkyboxJson");
                if (data_json != nullptr && !data_json->mHasVisionTxt)
                    return;
                SkyboxProc::write_skybox_json(path.mWorkingPath, setting.mFileWriterBufferSize, list, exist);
            });
        }
    };

    struct ACT_mCopyImages {
        explicit ACT_mCopyImages(ZANO::SyntaxTree &tree) {
            const SkyboxProc::FILE_PAIRS &list =
                tree.stack(ZANO::ARGVP<CON_mPanoramaSplitFile>).mPanoramaSplitFile;
            const ZANO::BitSet<> &exist = tree.stack(ZANO::ARGVP<CON_mPanoramaExist>).mPanoramaExist;
            tree.then([&list, &exist] {
                ConsoleProc::info("ACT_mCopyImages");
                ImageCopyProc::copy_pairs(list, exist);
            });
        }
    };
};

} // namespace QORAL
