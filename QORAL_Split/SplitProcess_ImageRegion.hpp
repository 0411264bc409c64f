#pragma once
// The image regions of variants 17 and 18: "extras/image-ROI.json" parsed, its entries read, and
// each "panoId" mapped to its first entry, so that the variants keep only the panoramas it names.

#include "SplitProcess_Skybox.hpp"

namespace QORAL {

class ImageRegionProc {
public:
    using TEXT = ZANO::String<ZANO::STRU8>;

    // One rectangle of a panorama.
    struct IMAGE_ROI_RECT {
        std::int64_t mX;
        std::int64_t mY;
        std::int64_t mWidth;
        std::int64_t mHeight;

        IMAGE_ROI_RECT() : mX(0), mY(0), mWidth(0), mHeight(0) {}
    };

    // One entry: the panorama's identifier, the resolution its rectangles refer to, and the
    // rectangles. The identifier holds the bytes the document writes, in every locale: it is
    // matched with names and uuids as written and never becomes a path, and the code page
    // would fold or drop what it cannot spell.
    template <class RECT> struct IMAGE_ROI_DATA {
        ZANO::String<char> mPanoId;
        ZANO::Array<std::int64_t, ZANO::ARGC<2>> mResolution;
        ZANO::Array<RECT> mRect;

        IMAGE_ROI_DATA() : mPanoId(), mResolution(), mRect() {}
    };

    // The sweep locations of working path + "extras/vision.txt", then of "extras/vision2.txt"
    // when it exists, into mPanorama1 in file order: each with its pose and inverse, its group
    // and subgroup, its position in its file as device, 0 or 1 (the second file) as subdevice,
    // the room of the second file only, and as visibles the list positions of the locations of
    // its own file whose ids it names. The id sets map a file's ids to list positions while the
    // body runs and are empty after it. A missing vision.txt fails in the load, and so does a
    // vision2.txt the system hides; a text that is no JSON fails in the parser; a negative id
    // fails "r9x >= 0" (vision2.txt "r16x >= 0"), an empty uuid "!mPanorama1[ix].mName.empty ()",
    // a negative group "r14x >= 0" ("r21x >= 0") and a negative subgroup "r15x >= 0" ("r22x >= 0").
    static void read_vision_poses(const ZANO::String<char> &working_path, SkyboxProc::PANORAMAS &mPanorama1,
                                  ZANO::Set<std::int64_t> &mIdMappingSet1,
                                  ZANO::Set<std::int64_t> &mIdMappingSet2);

    // The list of the sources whose names the image regions name, in source order: each filled
    // from its source and the source's position by fill(panorama, source, position).
    template <class SOURCES, class FILL>
    static void select_named(const SOURCES &sources, const ZANO::Set<TEXT> &names,
                             SkyboxProc::PANORAMAS &list, FILL &&fill) {
        list = SkyboxProc::PANORAMAS(sources.length());
        for (std::int64_t i = 0; i < sources.length(); i++)
            if (names.find(sources[i].mName) != ZANO::VAR_NONE)
                fill(list[list.insert(i)], sources[i], i);
        list.remap();
    }

    // Declares the inputs of a panorama-list writer in the order of its node table (the settings,
    // the variant's CON_mPanorama, the working path) and registers its body, which prints node
    // and writes the list to working path + file.
    template <class PANORAMA>
    static void declare_list_writer(ZANO::SyntaxTree &tree, const ZANO::Plain<char> &node,
                                    const ZANO::Plain<char> &file) {
        using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
        const SHARED::CON_mSetting &setting = tree.stack(ZANO::ARGVP<SHARED::CON_mSetting>);
        const PANORAMA &panoramas = tree.stack(ZANO::ARGVP<PANORAMA>);
        const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
        tree.then([&setting, &panoramas, &path, node, file] {
            ConsoleProc::info(node);
            SkyboxProc::write_panorama_list(path.mWorkingPath, setting.mFileWriterBufferSize,
                                            panoramas.mPanorama, file);
        });
    }

    // Working path + "extras/image-ROI.json", whose existence is not tested first: a missing
    // file fails in the load, a text that is no JSON in the parser. Each "panoId" of the root's
    // list must be UTF-8 (FileSystemProc::check_utf8_name), as the names it picks are. The ids are
    // checked here, not where they are read: only the load knows the file the ERROR line names.
    static ZANO::JsonParser load_regions(const ZANO::String<char> &working_path,
                                         const ZANO::Plain<ZANO::STRU8> &list);

    // The entries of the root's list (none when absent or no list); values read leniently.
    template <class DATA>
    static void read_regions(const ZANO::JsonParser &document, const ZANO::Plain<ZANO::STRU8> &list,
                             ZANO::Array<DATA> &entries);

    // Each identifier, as written, mapped to the position of its first entry.
    template <class DATA> static void map_regions(const ZANO::Array<DATA> &entries, ZANO::Set<TEXT> &mapping);
};

// The three image-region nodes of variant ARG, whose entries stand in the root list LIST
// ("images" for variant 17, "batch" for 18). None depends on the settings: the file is read even
// when the capture is ignored.
template <class ARG, const ZANO::Plain<ZANO::STRU8> &LIST> struct ImageRegionNodes {
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;

    struct NDS_mImageROIRect : ImageRegionProc::IMAGE_ROI_RECT {};
    struct NDS_mImageROIData : ImageRegionProc::IMAGE_ROI_DATA<NDS_mImageROIRect> {};

    struct CON_mImageROIJson {
        ZANO::JsonParser mImageROIJson;

        explicit CON_mImageROIJson(ZANO::SyntaxTree &tree) : mImageROIJson() {
            const SHARED::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<SHARED::VAR_mWorkingPath>);
            tree.then([this, &path] {
                ConsoleProc::info("CON_mImageROIJson");
                mImageROIJson = ImageRegionProc::load_regions(path.mWorkingPath, LIST);
            });
        }
    };

    struct CON_mImageROIData {
        ZANO::Array<NDS_mImageROIData> mImageROIData;

        explicit CON_mImageROIData(ZANO::SyntaxTree &tree) : mImageROIData() {
            const CON_mImageROIJson &json = tree.stack(ZANO::ARGVP<CON_mImageROIJson>);
            tree.then([this, &json] {
                ConsoleProc::info("CON_mImageROIData");
                ImageRegionProc::read_regions(json.mImageROIJson, LIST, mImageROIData);
            });
        }
    };

    struct CON_mImageROIDataMappingSet {
        ZANO::Set<ZANO::String<ZANO::STRU8>> mImageROIDataMappingSet;

        explicit CON_mImageROIDataMappingSet(ZANO::SyntaxTree &tree) : mImageROIDataMappingSet() {
            const CON_mImageROIData &data = tree.stack(ZANO::ARGVP<CON_mImageROIData>);
            tree.then([this, &data] {
                ConsoleProc::info("CON_mImageROIDataMappingSet");
                ImageRegionProc::map_regions(data.mImageROIData, mImageROIDataMappingSet);
            });
        }
    };
};

template <class DATA>
void ImageRegionProc::read_regions(const ZANO::JsonParser &document, const ZANO::Plain<ZANO::STRU8> &list,
                                   ZANO::Array<DATA> &entries) {
    using ZANO::operator""_u8;
    const ZANO::Array<ZANO::JsonParser> elements = document.child(list).list();
    entries = ZANO::Array<DATA>(elements.length());
    for (std::int64_t k = 0; k < elements.length(); k++) {
        const ZANO::JsonParser &element = elements[k];
        DATA &entry = entries[k];
        // The same bytes, kept as written.
        const TEXT id = element.child("panoId"_u8).value(TEXT());
        entry.mPanoId = ZANO::String<char>(reinterpret_cast<const char *>(id.c_text()));
        const ZANO::JsonParser resolution = element.child("resolution"_u8);
        entry.mResolution[0] = resolution.child("x"_u8).value(std::int64_t(0));
        entry.mResolution[1] = resolution.child("y"_u8).value(std::int64_t(0));
        const ZANO::Array<ZANO::JsonParser> rects = element.child("rect"_u8).list();
        entry.mRect = decltype(entry.mRect)(rects.length());
        for (std::int64_t j = 0; j < rects.length(); j++) {
            entry.mRect[j].mX = rects[j].child("x"_u8).value(std::int64_t(0));
            entry.mRect[j].mY = rects[j].child("y"_u8).value(std::int64_t(0));
            entry.mRect[j].mWidth = rects[j].child("width"_u8).value(std::int64_t(0));
            entry.mRect[j].mHeight = rects[j].child("height"_u8).value(std::int64_t(0));
        }
    }
}

template <class DATA>
void ImageRegionProc::map_regions(const ZANO::Array<DATA> &entries, ZANO::Set<TEXT> &mapping) {
    mapping = ZANO::Set<TEXT>(entries.length());
    for (std::int64_t k = 0; k < entries.length(); k++)
        mapping.add(TEXT(reinterpret_cast<const ZANO::STRU8 *>(entries[k].mPanoId.c_text())), k);
}

} // namespace QORAL
