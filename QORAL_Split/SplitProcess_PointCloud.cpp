/*
 * Reads file names from capture entries and replaces target files with their sources, pair by
 * pair.
 */
#include "SplitProcess_PointCloud.hpp"
// The bodies of the point-cloud variants that need no record type of their own.

namespace QORAL {

using ZANO::FileSystemProc;
using ZANO::String;
using ZANO::StringProc;

using ZANO::operator""_u8;

String<char> PointCloudProc::capture_name(const CaptureDescription &description,
                                          const ZANO::JsonParser &entry) {
    const String<char> ret = StringProc::cvt_u8s_as(entry.child("name"_u8).value(TEXT()));
    // The check sees the converted name, the same string callers receive.
    FileSystemProc::check_inner_path(String<char>::make(description.working_path(), "capture/data.zunth"),
                                     ret);
    return ret;
}

void PointCloudProc::copy_files(const ZANO::Array<PATH_PAIR> &pairs) {
    for (std::int64_t i = 0; i < pairs.length(); i++) {
        // The source is checked before the old target is erased. The two paths must differ, or the
        // erase would remove the source.
        ConsistencyProc::check_file_existance(pairs[i][1]);
        FileSystemProc::erase_file(pairs[i][0]);
        FileSystemProc::copy_file(pairs[i][0], pairs[i][1]);
    }
}

} // namespace QORAL
