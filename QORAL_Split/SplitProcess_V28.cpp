#include "SplitProcess_Skybox.hpp"
// Variant 28, "SPLIT_V28": the skybox scenes of variant 8 that have a vision file, whatever
// "data.json" says, with an image list that asks for people removal and the external converter
// run on the working folder after the copies.

#include "zano_debugger.hpp"

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::SyntaxTree;

template <>
class SplitProcess::Private::Implement<ARGC<28>> final
    : public SplitProcess::Private::VariantFrame<ARGC<28>> {
public:
    using NODES = SkyboxNodes<ARGC<28>, SCENE_FLAGS::IGNORED>;
    using CON_mPanorama_mExtrasVisionTxt = NODES::CON_mPanorama_mExtrasVisionTxt;

    struct CON_mPanorama {
        SkyboxProc::PANORAMAS mPanorama;

        explicit CON_mPanorama(SyntaxTree &tree) : mPanorama() {
            const SkyboxProc::PANORAMAS &vision =
                tree.stack(ARGVP<CON_mPanorama_mExtrasVisionTxt>).mPanorama1;
            tree.once([this, &vision] {
                ConsoleProc::info("CON_mPanorama");
                mPanorama = vision;
            });
        }
    };

    using CON_mPanoramaSplitFile = NODES::CON_mPanoramaSplitFile;
    using CON_mPanoramaExist = NODES::CON_mPanoramaExist;
    using ACT_mSplitDataJson = NODES::ACT_mSplitDataJson;
    using ACT_mSkyboxJson = NODES::ACT_mSkyboxJson;
    using ACT_mCopyImages = NODES::ACT_mCopyImages;

    // Every panorama whose image exists, marked for people removal.
    struct ACT_mImagesJson {
        explicit ACT_mImagesJson(SyntaxTree &tree) {
            const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
            const SkyboxProc::PANORAMAS &list = tree.stack(ARGVP<CON_mPanorama>).mPanorama;
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            const ZANO::BitSet<> &exist = tree.stack(ARGVP<CON_mPanoramaExist>).mPanoramaExist;
            tree.then([&setting, &list, &path, &exist] {
                const auto entry = [&](std::int64_t i) {
                    return ImageCopyProc::IMAGE_ENTRY{.mListed = exist.get(i),
                                                      .mUuid = list[i].mName,
                                                      .mRaw1 = {},
                                                      .mIsMain = true,
                                                      .mRemovePeople = true};
                };
                ImageCopyProc::write_images_json(path.mWorkingPath, setting.mFileWriterBufferSize,
                                                 list.length(), entry);
            });
        }
    };

    // The converter beside the host program, on the working folder, once the images are listed.
    struct ACT_mRemovePeople_mEnable {
        explicit ACT_mRemovePeople_mEnable(SyntaxTree &tree) {
            static_cast<void>(tree.stack(ARGVP<ACT_mImagesJson>));
            const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
            tree.then([&path] { remove_people(path.mWorkingPath); });
        }

        static void remove_people(const ZANO::String<char> &working_path);
    };

    void execute() override {
        execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mSkyboxJson, ACT_mImagesJson,
                        ACT_mCopyImages, ACT_mRemovePeople_mEnable, ACT_mProjectJson>();
    }
};

// An argument vector, not a command line: a working folder named "a b;$c" reaches the converter
// as one argument. Its status is the converter's own business; a failing one only warns.
void SplitProcess::Private::Implement<ARGC<28>>::ACT_mRemovePeople_mEnable::remove_people(
    const ZANO::String<char> &working_path) {
    ConsoleProc::info("ACT_mRemovePeople_mEnable");
    const ZANO::String<char> &folder = ZANO::GlobalRuntime::static_executable_folder();
    ZANO::Deque<ZANO::String<char>> command;
    command.add(ZANO::String<char>("bash"));
    command.add(ZANO::String<char>::make(folder, "DataConverter.sh"));
    command.add(ZANO::String<char>("IMAGE"));
    command.add(working_path);
    ConsoleProc::print();
    const std::int64_t status = ZANO::GlobalRuntime::system_exec(command);
    ConsoleProc::print();
    ConsoleProc::debug("return value = ", status);
    if (status != 0)
        ConsoleProc::warn("the image converter ", folder, "DataConverter.sh ended with status ", status);
}

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<28>>();

} // namespace QORAL
