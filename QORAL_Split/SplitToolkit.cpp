#include "SplitToolkit.hpp"
// The capture description, the capture readers every group shares and the capture-file check;
// the templates over a variant's records and tables are in the header.

#include "zano_images.hpp"

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::FileSystemProc;
using ZANO::JsonParser;
using ZANO::Plain;
using ZANO::String;
using ZANO::StringProc;
using ZANO::STRU8;
using ZANO::VAR_NONE;

using ZANO::operator""_u8;

// ---------------------------------------------------------------------------------------------
// The capture description

CaptureDescription::CaptureDescription(const String<char> &working_path)
    : mWorkingPath(working_path), mPath(String<char>::make(working_path, "capture/data.zunth")), mRoot() {
    mRoot = JsonParser(FileSystemProc::load_file(mPath).raw());
}

CaptureDescription::TEXT CaptureDescription::capture_file(const JsonParser &entry,
                                                          const Plain<STRU8> &key) const {
    const TEXT name = entry.child(key).value(TEXT());
    FileSystemProc::check_inner_path(mPath, StringProc::cvt_u8s_as(name));
    return SplitToolkit::join("capture/", name, "");
}

Array<JsonParser> CaptureDescription::window(const JsonParser &list, const std::int64_t &size) {
    const Array<JsonParser> elements = list.list();
    Array<JsonParser> ret(size);
    for (std::int64_t j = 0; j < size && j < elements.length(); j++)
        ret[j] = elements[j];
    return ret;
}

String<char> CaptureDescription::in_working_path(const TEXT &relative) const {
    return mWorkingPath + StringProc::cvt_u8s_as(relative);
}

// ---------------------------------------------------------------------------------------------
// The capture

SplitToolkit::TEXT SplitToolkit::CAPTURE_POINT::file(const std::int64_t &j) const {
    return mDescription.capture_file(mImgs.get(j), "name"_u8);
}

std::int64_t SplitToolkit::window_position(const std::int64_t &base, const std::int64_t &step,
                                           const std::int64_t &k) noexcept {
    std::int64_t ret = 0;
    if (base < 0 || __builtin_mul_overflow(step, k, &ret) || __builtin_add_overflow(base, ret, &ret))
        return -1;
    return ret;
}

SplitToolkit::TEXT SplitToolkit::calibration_of(const String<char> &path, const CALIBRATION *const &table,
                                                const std::int64_t &count) {
    using COLOUR = Array<unsigned char, ARGC<3>>;
    const Array<std::int64_t, ARGC<2>> size = ZANO::Image<COLOUR>::load_data_file_size(path);
    for (std::int64_t i = 0; i < count; i++)
        if (table[i].mCX == size[0] && table[i].mCY == size[1])
            return TEXT(table[i].mConfig);
    ConsoleProc::error("bad resolution : ", path);
    dynamic_assert(false);
    return TEXT();
}

std::int64_t SplitToolkit::read_point_key(const JsonParser &point,
                                          ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> &index,
                                          ZANO::Set<TEXT> &names, const std::int64_t &ix,
                                          const POINT_KEY_CHECKS &checks) {
    const std::int64_t key = point.child("index"_u8).value(std::int64_t(VAR_NONE));
    checks.mIndexGiven(key);
    const TEXT name = point.child("name"_u8).value(TEXT());
    checks.mNameGiven(name);
    checks.mNameNew(names.find(name));
    const std::int64_t pos = index.insert();
    index[pos][0] = ix;
    index[pos][1] = ix + 1;
    names.add(name, pos);
    return key;
}

std::int64_t SplitToolkit::read_point_key(const JsonParser &point,
                                          ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> &index,
                                          ZANO::Set<TEXT> &names, const std::int64_t &ix) {
    static constexpr POINT_KEY_CHECKS kChecks = {
        [](const std::int64_t &r8x) { dynamic_assert(r8x != VAR_NONE); },
        [](const TEXT &r9x) { dynamic_assert(!r9x.empty ()); },
        [](const std::int64_t &jx) { dynamic_assert(jx == VAR_NONE); },
    };
    return read_point_key(point, index, names, ix, kChecks);
}

SplitToolkit::TEXT SplitToolkit::view_name(const std::int64_t &index, const std::int64_t &offset) {
    std::int64_t r1x = 0;
    const bool next_view_fits = !__builtin_add_overflow(index, offset, &r1x);
    dynamic_assert(next_view_fits);
    return join("", TEXT::make(r1x), "");
}

SplitToolkit::TEXT SplitToolkit::join(const Plain<char> &prefix, const TEXT &text,
                                      const Plain<char> &suffix) {
    return TEXT(prefix) + text + TEXT(suffix);
}

Array<JsonParser> SplitToolkit::list_of(const JsonParser &root, const Plain<STRU8> &key) {
    return root.child(key).list();
}

void SplitToolkit::check_capture_file(const String<char> &working_path, const TEXT &relative) {
    // Joined to size: a scene of thousands of points checks tens of thousands of paths.
    ConsistencyProc::check_file_existance(working_path + StringProc::cvt_u8s_as(relative));
}

} // namespace QORAL
