/*
 * Measures one depth map to settle the panorama's size, then writes that size as a JSON object.
 * The measured width, height and high flag are what write_resolution expects, so
 * panorama_resolution has to run first. One map stands for the whole set; the others are not
 * measured here.
 */
#include "SplitProcess_PlainDepth.hpp"
// The bodies of variants 20 and 27 that need no record type of their own.

#include "zano_images.hpp"

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::Deque;
using ZANO::FileSystemProc;
using ZANO::LENGTH;
using ZANO::String;
using ZANO::VAR_NONE;

void PlainDepthProc::panorama_resolution(const String<char> &working_path,
                                         const SHARED::CON_mSetting &setting,
                                         const Array<PATH_PAIR> &mPanoramaSplitDepthmapFile,
                                         const double &max_depth_dist,
                                         Array<std::int64_t, ARGC<2>> &mPanoramaResolution, bool &high) {
    ConsoleProc::info("CON_mPanoramaResolution");
    if (!setting.mIgnoreCaptureData) {
        dynamic_assert(mPanoramaSplitDepthmapFile.length () > 0);
        // Element 1 of a pair is the source path, so the map is measured where the capture holds
        // it, before any copy exists.
        mPanoramaResolution =
            ZANO::Image<unsigned short>::load_data_file_size(mPanoramaSplitDepthmapFile[0][1]);
        // A limit of 100 demands 4096 x 2048 and one of 50 demands 2048 x 1024; other limits leave
        // the size unchecked.
        if (ConsistencyProc::near_zero(max_depth_dist - 100.0)) {
            dynamic_assert(mPanoramaResolution[0] == LENGTH (4096));
            dynamic_assert(mPanoramaResolution[1] == LENGTH (2048));
        }
        if (ConsistencyProc::near_zero(max_depth_dist - 50.0)) {
            dynamic_assert(mPanoramaResolution[0] == LENGTH (2048));
            dynamic_assert(mPanoramaResolution[1] == LENGTH (1024));
        }
    } else {
        // The maps an earlier run left; the listing is sorted, so the same one decides every time.
        Deque<String<char>> files;
        Deque<String<char>> folders;
        FileSystemProc::enum_directory(String<char>::make(working_path, "caches/depthmap"), files, folders);
        const std::int64_t r3x = SplitNodeProc::find_first_png(files);
        // The key must be tested before find_pos uses it, as a folder without a PNG gives
        // VAR_NONE.
        dynamic_assert(r3x != VAR_NONE);
        mPanoramaResolution =
            ZANO::Image<unsigned short>::load_data_file_size(files.get(files.find_pos(r3x)));
    }
    // Set on both branches: 4096 x 2048 gives true, 2048 x 1024 false.
    high = mPanoramaResolution[0] == 4096 && mPanoramaResolution[1] == 2048;
}

void PlainDepthProc::write_resolution(TaskFileWriter &writer, const Array<std::int64_t, ARGC<2>> &resolution,
                                      const bool &high) {
    writer.open_object("resolution");
    writer.integer_member("cx", resolution[0]);
    writer.integer_member("cy", resolution[1]);
    writer.boolean_member("high", high);
    writer.close_object();
}

} // namespace QORAL
