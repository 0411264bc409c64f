/*
 * Carries out the file and record steps that the depth nodes' templates call once their record
 * types are settled. The depth map pairs serve two steps: one measures the panorama from the first
 * pair's source, the other copies each pair into the cache. An image map kind is filled from
 * "data.json" or as the fixed infrared kind, has its names checked before its files are copied,
 * and ends as an element of the split task's "Common" block. Nothing is kept between calls:
 * results go into the caller's records or writer.
 */
#include "SplitProcess_Depth.hpp"
// The bodies of the depth variants that need no record type of their own; the templates over the
// records are in the header.

#include "zano_images.hpp"

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::FileSystemProc;
using ZANO::JsonParser;
using ZANO::String;
using ZANO::StringProc;
using ZANO::VAR_NONE;

using ZANO::operator""_u8;

namespace {

// The pixel sizes of the assertions, under the name they are compared as.
using LENGTH = std::int64_t;

} // namespace

// file(j) is called only for its checks and its result is dropped; the name is then read again and
// converted to the process code page, which the narrow paths are built in.
String<char> DepthProc::entry_name(const SplitToolkit::CAPTURE_POINT &point, std::int64_t j) {
    static_cast<void>(point.file(j));
    return StringProc::cvt_u8s_as(point.mImgs.get(j).child("name"_u8).value(TEXT()));
}

void DepthProc::copy_split_pairs(const Array<PAIR> &pairs) {
    for (std::int64_t i = 0; i < pairs.length(); i++) {
        const PAIR &pair = pairs[i];
        // pair[1] is the source and pair[0] the target, so a missing source stops the loop before
        // its target is touched.
        ConsistencyProc::check_file_existance(pair[1]);
        FileSystemProc::replace_by_copy(pair[0], pair[1]);
    }
}

void DepthProc::read_panorama_resolution(const String<char> &working_path,
                                         const SHARED::CON_mSetting &setting,
                                         const Array<PAIR> &mPanoramaSplitDepthmapFile, double maxDepthDist,
                                         PANORAMA_RESOLUTION &resolution,
                                         const ZANO::Plain<char> &node_name) {
    using DEPTH_IMAGE = ZANO::Image<unsigned short>;
    ConsoleProc::info(node_name);
    Array<std::int64_t, ARGC<2>> &mPanoramaResolution = resolution.mPanoramaResolution;
    if (!setting.mIgnoreCaptureData) {
        dynamic_assert(mPanoramaSplitDepthmapFile.length () > 0);
        // Measures the source under "capture/", not the cached copy: the split task needs the
        // size, and DepthFrame plays that action before the one that copies the depth maps.
        mPanoramaResolution = DEPTH_IMAGE::load_data_file_size(mPanoramaSplitDepthmapFile[0][1]);
        if (ConsistencyProc::near_zero(maxDepthDist - 100.0)) {
            dynamic_assert(mPanoramaResolution[0] == LENGTH (4096));
            dynamic_assert(mPanoramaResolution[1] == LENGTH (2048));
        }
        // A description without "maxDepthDist" is read as 50.0, so it also demands 2048 by 1024.
        if (ConsistencyProc::near_zero(maxDepthDist - 50.0)) {
            dynamic_assert(mPanoramaResolution[0] == LENGTH (2048));
            dynamic_assert(mPanoramaResolution[1] == LENGTH (1024));
        }
    } else {
        ZANO::Deque<String<char>> files;
        ZANO::Deque<String<char>> folders;
        FileSystemProc::enum_directory(String<char>::make(working_path, "caches/depthmap"), files, folders);
        const std::int64_t r3x = SplitNodeProc::find_first_png(files);
        // A cache folder without a matching ".png" fails here, before the position is used.
        dynamic_assert(r3x != VAR_NONE);
        mPanoramaResolution = DEPTH_IMAGE::load_data_file_size(files.get(files.find_pos(r3x)));
    }
    // Both sides must match, so 2048 by 1024 gives false. The project's expected time follows this
    // flag where the frame asks for it: 10 views count 3000 seconds when high, else 2400.
    resolution.mHigh = mPanoramaResolution[0] == 4096 && mPanoramaResolution[1] == 2048;
}

// The seven values are the rotation x, y, z, w and then the translation x, y, z. Setting both
// slots here keeps the inverse in step with the pose.
void DepthProc::make_pose(const Array<double, ARGC<7>> &pose, IMAGE_MAP_TYPE &type) {
    type.mPose[0] = MATRIX::make_pose(pose);
    type.mPose[1] = type.mPose[0].inverse();
}

void DepthProc::read_image_map_type(const JsonParser &element, IMAGE_MAP_TYPE &type) {
    // A missing flag reads as false, and read_image_map_types drops a kind with neither flag set.
    type.mFromCap = element.child("from_cap"_u8).value(false);
    type.mFromAi = element.child("from_ai"_u8).value(false);
    type.mProperty = element.child("property"_u8).value(TEXT());
    type.mFiletype = element.child("filetype"_u8).value(TEXT());
    make_pose(Array<double, ARGC<7>>{0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}, type);
}

void DepthProc::make_ir_type(IMAGE_MAP_TYPE &type) {
    type.mFromCap = true;
    type.mFromAi = false;
    // copy_image_maps compares this text to pick the infrared points' pairs instead of those of
    // all views.
    type.mProperty = TEXT("ir"_u8);
    type.mFiletype = TEXT("png"_u8);
    make_pose(Array<double, ARGC<7>>{0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.15}, type);
}

void DepthProc::check_image_map_names(const String<char> &working_path, const IMAGE_MAP_TYPE &type) {
    const String<char> data_json = String<char>::make(working_path, "data.json");
    FileSystemProc::check_inner_name(data_json, type.mProperty);
    FileSystemProc::check_inner_name(data_json, type.mFiletype);
}

void DepthProc::copy_image_map(const String<char> &working_path, const IMAGE_MAP_TYPE &type,
                               const PAIR &pair) {
    const String<char> &r1x = pair[1];
    dynamic_assert(!r1x.empty ());
    // The stem of the raw image's name: all of it up to its first "_".
    std::int64_t stem = r1x.length();
    // For the raw name "abc_1.jpg" the stem is 3 and segment(0, 2) gives "abc", its end being
    // inclusive; property "ir" and file type "png" then make the source "capture/abc_ir.png".
    // Without a "_" the whole name is the stem, extension included.
    for (std::int64_t i = 0; i < r1x.length(); i++) {
        if (r1x.get(i) == '_') {
            stem = i;
            break;
        }
    }
    const String<char> property = StringProc::cvt_u8s_as(type.mProperty);
    const String<char> filetype = StringProc::cvt_u8s_as(type.mFiletype);
    const String<char> source =
        String<char>::make(working_path, "capture/", r1x.segment(0, stem - 1), "_", property, ".", filetype);
    const String<char> target =
        String<char>::make(working_path, "caches/imagemap/", pair[0], "_", property, ".", filetype);
    // A kind the capture lacks leaves no map of an earlier run; one it has replaces the old map
    // only once the copy is whole.
    if (FileSystemProc::find_file_or_refuse(source))
        FileSystemProc::replace_by_copy(target, source);
    else
        FileSystemProc::erase_file(target);
}

void DepthProc::write_resolution(TaskFileWriter &writer, const Array<std::int64_t, ARGC<2>> &size,
                                 bool high) {
    writer.open_object("resolution");
    writer.integer_member("cx", size[0]);
    writer.integer_member("cy", size[1]);
    writer.boolean_member("high", high);
    writer.close_object();
}

void DepthProc::write_image_map_type(TaskFileWriter &writer, const IMAGE_MAP_TYPE &type) {
    // Only the pose in slot 0 is written, not its inverse. For the infrared kind this gives
    // rotation 0, 0, 0, 1 and translation 0, 0, 0.15.
    const Array<double, ARGC<7>> pose = MATRIX::pose(type.mPose[0]);
    writer.open_element();
    writer.text_member("property", type.mProperty);
    writer.text_member("filetype", type.mFiletype);
    writer.boolean_member("from_ai", type.mFromAi);
    writer.boolean_member("from_cap", type.mFromCap);
    writer.open_object("pose");
    writer.open_object("rotation");
    writer.real_member("x", pose[0]);
    writer.real_member("y", pose[1]);
    writer.real_member("z", pose[2]);
    writer.real_member("w", pose[3]);
    writer.close_object();
    writer.open_object("translation");
    writer.real_member("x", pose[4]);
    writer.real_member("y", pose[5]);
    writer.real_member("z", pose[6]);
    writer.close_object();
    writer.close_object();
    writer.close_object();
}

} // namespace QORAL
