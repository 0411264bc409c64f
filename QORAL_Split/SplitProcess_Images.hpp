#pragma once
// The images a split copies into "caches/images/" (a pair of paths each, target first) and the
// image list "caches/images.json" that names them for the image stage: what the reconstructed
// and skybox variants share.

#include "SplitToolkit.hpp"

#include <cstdint>

namespace QORAL {

class ImageCopyProc {
public:
    using TEXT = ZANO::String<ZANO::STRU8>;
    // Target, then source: full paths.
    using FILE_PAIR = ZANO::Array<ZANO::String<char>, ZANO::ARGC<2>>;
    using FILE_PAIRS = ZANO::Array<FILE_PAIR>;

    // One entry of the image list, or none (mListed false) for an image left out.
    struct IMAGE_ENTRY {
        bool mListed;
        TEXT mUuid;
        TEXT mRaw1;
        bool mIsMain;
        bool mRemovePeople;
    };

    // The copy of an image into "caches/images/" under name + ".jpg", from source, relative to the
    // working folder. A path longer than the path writer holds fails there.
    static FILE_PAIR image_pair(const ZANO::String<char> &working_path, const TEXT &name,
                                const ZANO::String<char> &source);

    // Replaces each pair's target by a copy of its source, in order. A missing source prints
    // "missing file : " with its path and fails before its target is touched; a copy that does not
    // arrive fails "copied" and leaves its old target whole. The copies before stay.
    static void copy_pairs(const FILE_PAIRS &pairs);

    // The same for the pairs whose bit of exist is set.
    static void copy_pairs(const FILE_PAIRS &pairs, const ZANO::BitSet<> &exist);

    // "caches/images.json" of count images, entry(i) telling whether image i is listed and how;
    // "id" is i. Fails before saving when the text does not fit.
    template <class ENTRY>
    static void write_images_json(const ZANO::String<char> &working_path, std::int64_t buffer_size,
                                  std::int64_t count, ENTRY &&entry) {
        ConsoleProc::info("ACT_mImagesJson");
        TaskFileWriter writer(buffer_size);
        writer.open_array("images");
        for (std::int64_t i = 0; i < count; i++) {
            const IMAGE_ENTRY image = entry(i);
            if (image.mListed)
                write_image_entry(writer, i, image);
        }
        writer.close_array();
        writer.save(ZANO::String<char>::make(working_path, "caches/images.json"));
    }

private:
    static void write_image_entry(TaskFileWriter &writer, std::int64_t id, const IMAGE_ENTRY &image);
};

} // namespace QORAL
