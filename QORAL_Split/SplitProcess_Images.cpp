#include "SplitProcess_Images.hpp"
// The image copies and the image list.

namespace QORAL {

using ZANO::FileSystemProc;
using ZANO::String;
using ZANO::StringProc;

namespace {

// A path composed in the one path writer (a path it cannot hold fails there), kept in a string
// of its own length: a scene of thousands of images keeps two paths each.
template <class... ARGS> String<char> fitted_path(const ARGS &...parts) {
    return String<char>::make(parts...) + String<char>();
}

void copy_pair(const ImageCopyProc::FILE_PAIR &pair) {
    ConsistencyProc::check_file_existance(pair[1]);
    FileSystemProc::replace_by_copy(pair[0], pair[1]);
}

} // namespace

ImageCopyProc::FILE_PAIR ImageCopyProc::image_pair(const String<char> &working_path, const TEXT &name,
                                                   const String<char> &source) {
    const String<char> file = StringProc::cvt_u8s_as(name);
    return FILE_PAIR{fitted_path(working_path, "caches/images/", file, ".jpg"),
                     fitted_path(working_path, source)};
}

void ImageCopyProc::copy_pairs(const FILE_PAIRS &pairs) {
    for (std::int64_t i = 0; i < pairs.length(); i++)
        copy_pair(pairs[i]);
}

void ImageCopyProc::copy_pairs(const FILE_PAIRS &pairs, const ZANO::BitSet<> &exist) {
    for (std::int64_t i = 0; i < pairs.length(); i++)
        if (exist.get(i))
            copy_pair(pairs[i]);
}

void ImageCopyProc::write_image_entry(TaskFileWriter &writer, std::int64_t id, const IMAGE_ENTRY &image) {
    writer.open_element();
    writer.integer_member("id", id);
    writer.text_member("uuid", image.mUuid);
    writer.text_member("raw1_image", image.mRaw1);
    writer.text_member("raw2_image", TEXT());
    writer.boolean_member("is_main", image.mIsMain);
    writer.boolean_member("inpaint", false);
    writer.boolean_member("remove_people", image.mRemovePeople);
    writer.close_object();
}

} // namespace QORAL
