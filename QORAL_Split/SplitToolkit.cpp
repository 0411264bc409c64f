/*
 * Turns parsed parts of a capture into the names, paths, keys and poses that fill a reader's
 * records, and writes small pieces of the task files. Paths stay relative UTF-8 texts while they
 * are in the records; the working path goes in front only when a file is to be reached. A point's
 * key passes its checks first and is then entered in an index list and a name set that are tied by
 * a common position. A capture point holds only references, so its description, point and window
 * must outlive it.
 */
#include "SplitToolkit.hpp"
// The capture description, the capture readers every group shares, the capture-file check, and
// the bodies of the stage options and the floor groups; the templates over a variant's records and
// tables are in the header.

#include "zano_images.hpp"

#include <charconv>
#include <cstring>
#include <string_view>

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
    mRoot = JsonParser::parse_file(FileSystemProc::load_file(mPath).raw(), mPath);
}

namespace {
using UNITS = ZANO::Buffer<STRU8, ARGC<-4>>;
using NARROW_UNITS = ZANO::Buffer<char, ARGC<-4>>;

// Callers test the size before they copy: memcpy may not be given a null pointer, even for zero
// bytes.
UNITS units_of(const SplitToolkit::TEXT &text) { return text.empty() ? UNITS() : text.raw(); }

// The working path and a relative UTF-8 path in ret, a buffer that the tests of a node reuse:
// a scene of thousands of points tests tens of thousands of paths.
const String<char> &joined_path(String<char> &ret, const String<char> &working_path,
                                const SplitToolkit::TEXT &relative) {
    const UNITS tail = units_of(relative);
    // A plain byte copy is right only for pure ASCII, where UTF-8 and the path's own encoding
    // agree. One other character sends the whole name through the conversion, which replaces ret
    // with a new string.
    if (StringProc::ascii_view(tail).size() != tail.size())
        return ret = working_path + StringProc::cvt_u8s_as(relative);
    const NARROW_UNITS head = working_path.empty() ? NARROW_UNITS() : working_path.raw();
    const std::int64_t len = ZANO::Private::checked_sum(head.size(), tail.size());
    // Grown to twice the need, so that slightly longer paths don't allocate again: a path of 40
    // characters makes a buffer of 80, which a later one of 60 still fits.
    if (ret.size() < len)
        ret = String<char>(ZANO::Private::checked_sum(len, len));
    char *const out = ret.mString.mBuffer;
    if (head.size() > 0)
        std::memcpy(out, head.mBuffer, std::size_t(head.size()));
    if (tail.size() > 0)
        std::memcpy(out + head.size(), tail.mBuffer, std::size_t(tail.size()));
    // The buffer may be longer than this path and hold the tail of an earlier one, so the text
    // ends here and not at ret.size().
    out[len] = 0;
    return ret;
}
} // namespace

CaptureDescription::TEXT CaptureDescription::capture_file(const JsonParser &entry,
                                                          const Plain<STRU8> &key) const {
    const JsonParser value = entry.child(key);
    const UNITS name = value.units();
    // Checked before the join, so a refused name never becomes a path.
    FileSystemProc::check_inner_path(mPath, name);
    return SplitToolkit::join("capture/", name, "");
}

Array<JsonParser> CaptureDescription::window(const JsonParser &list, std::int64_t size) {
    const Array<JsonParser> elements = list.list();
    Array<JsonParser> ret(size);
    // With size 6 and a list of 4, entries 4 and 5 stay default parsers, which read as absent;
    // readers can index the whole window without asking how long the list was.
    for (std::int64_t j = 0; j < size && j < elements.length(); j++)
        ret[j] = elements[j];
    return ret;
}

String<char> CaptureDescription::in_working_path(const TEXT &relative) const {
    return mWorkingPath + StringProc::cvt_u8s_as(relative);
}

// ---------------------------------------------------------------------------------------------
// The capture

SplitToolkit::TEXT SplitToolkit::CAPTURE_POINT::file(std::int64_t j) const {
    return mDescription.capture_file(mImgs.get(j), "name"_u8);
}

std::int64_t SplitToolkit::window_position(std::int64_t base, std::int64_t step, std::int64_t k) noexcept {
    std::int64_t ret = 0;
    // A negative base is refused first, so a failed position can be the base of another call and
    // stays -1. Base 2, step 3 and k 4 give 14.
    if (base < 0 || __builtin_mul_overflow(step, k, &ret) || __builtin_add_overflow(base, ret, &ret))
        return -1;
    return ret;
}

void SplitToolkit::check_entry_count(const CAPTURE_POINT &point, std::int64_t needed) {
    const std::int64_t window = point.mImgs.length();
    // Needing 6 entries of a window of 4 makes this 3; needing none makes it -1, and there is
    // nothing to check.
    const std::int64_t last = (needed < window ? needed : window) - 1;
    // The last needed entry is there in nearly every point: the list is counted only without it.
    if (last < 0 || point.mImgs[last].exist())
        return;
    const std::int64_t given = point.mPoint.child("imgs"_u8).list().length();
    // Only a short list is reported. One that is long enough, but whose last needed element reads
    // as absent, passes without a line.
    if (given > last)
        return;
    ConsoleProc::error(point.mDescription.path(), " : the point '",
                       StringProc::shown_u8s_as(point.mPoint.child("name"_u8).value(TEXT())), "' has ", given,
                       " of the ", last + 1, " \"imgs\" entries it needs");
}

SplitToolkit::TEXT SplitToolkit::calibration_of(const String<char> &path, const CALIBRATION *table,
                                                std::int64_t count, EXISTENCE existence) {
    using COLOUR = Array<unsigned char, ARGC<3>>;
    const Array<std::int64_t, ARGC<2>> size =
        ZANO::Image<COLOUR>::load_data_file_size(path, existence == EXISTENCE::TESTED);
    // Rows are tried in order and both sides must match in place: 5472 by 3648 finds its row in
    // the six-image table, 3648 by 5472 does not.
    for (std::int64_t i = 0; i < count; i++)
        if (table[i].mCX == size[0] && table[i].mCY == size[1])
            return TEXT(table[i].mConfig);
    // Printed before the assert, whose own text "false" would not tell which image was refused.
    ConsoleProc::error("bad resolution : ", path);
    dynamic_assert(false);
    return TEXT();
}

const SplitToolkit::POINT_KEY_CHECKS &SplitToolkit::read_point_key_checks() {
    // Static, because a POINT_SHAPE keeps the returned reference after this call.
    static constexpr POINT_KEY_CHECKS kChecks = {
        .mIndexGiven = [](std::int64_t r8x) { dynamic_assert(r8x != VAR_NONE); },
        .mNameGiven = [](const TEXT &r9x) { dynamic_assert(!r9x.empty ()); },
        .mNameNew = [](std::int64_t jx) { dynamic_assert(jx == VAR_NONE); },
    };
    return kChecks;
}

std::int64_t SplitToolkit::read_point_key(const JsonParser &point,
                                          ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> &index,
                                          ZANO::Set<TEXT> &names, std::int64_t ix,
                                          const POINT_KEY_CHECKS &checks) {
    const std::int64_t key = point.child("index"_u8).value(std::int64_t(VAR_NONE));
    checks.mIndexGiven(key);
    const TEXT name = point.child("name"_u8).value(TEXT());
    checks.mNameGiven(name);
    checks.mNameNew(names.find(name));
    // All three checks come before the first insertion, so a refused key leaves both the index and
    // the names as they were. The name leads to pos, and the row at pos to the views: the third
    // point of a two-view capture has ix 4, so its row holds 4 and 5.
    const std::int64_t pos = index.insert();
    index[pos][0] = ix;
    index[pos][1] = ix + 1;
    names.add(name, pos);
    return key;
}

SplitToolkit::TEXT SplitToolkit::view_name(std::int64_t index, std::int64_t offset) {
    std::int64_t r1x = 0;
    // Index 7 gives "7" with offset 0 and "8" with offset 1. The sum is tested because signed
    // overflow is undefined in C++.
    const bool next_view_fits = !__builtin_add_overflow(index, offset, &r1x);
    dynamic_assert(next_view_fits);
    // Written in place: a view is named twice per point.
    char digits[24];
    // The longest 64-bit value takes 20 characters with its sign, so 24 suffice. to_chars writes
    // no NUL; the length comes from end.ptr.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), r1x);
    using DIGITS = const STRU8(*)[];
    // join copies the digits, so the local array may end with this call.
    return join("", UNITS(ZANO::ARGVP<ARGC<0>>, reinterpret_cast<DIGITS>(digits), end.ptr - digits), "");
}

SplitToolkit::TEXT SplitToolkit::join(const Plain<char> &prefix, const TEXT &text,
                                      const Plain<char> &suffix) {
    return join(prefix, units_of(text), suffix);
}

SplitToolkit::TEXT SplitToolkit::join(const Plain<char> &prefix, const ZANO::Buffer<STRU8, ARGC<-4>> &text,
                                      const Plain<char> &suffix) {
    // A literal's text ends at its first NUL, as the text built from it would.
    const auto length = [](const Plain<char> &piece) {
        return std::int64_t(strnlen(piece.self(), std::size_t(piece.size())));
    };
    const std::int64_t a = length(prefix);
    const std::int64_t c = length(suffix);
    // "capture/" with a name of 5 units and no suffix makes 8 + 5 + 0 = 13; the sums are checked
    // before anything is allocated.
    const std::int64_t len = ZANO::Private::checked_sum(ZANO::Private::checked_sum(a, text.size()), c);
    if (len == 0)
        return TEXT();
    TEXT ret(len);
    STRU8 *const out = ret.mString.mBuffer;
    std::memcpy(out, prefix.self(), std::size_t(a));
    if (text.size() > 0)
        std::memcpy(out + a, text.mBuffer, std::size_t(text.size()));
    std::memcpy(out + a + text.size(), suffix.self(), std::size_t(c));
    return ret;
}

Array<JsonParser> SplitToolkit::list_of(const JsonParser &root, const Plain<STRU8> &key) {
    return root.child(key).list();
}

void SplitToolkit::read_pose(const JsonParser &point, Array<double, ARGC<3>> &pos,
                             Array<double, ARGC<3>> &euler, std::int64_t &room) {
    const Plain<STRU8> axes[] = {"x"_u8, "y"_u8, "z"_u8};
    const JsonParser pos_member = point.child("pos"_u8);
    const JsonParser euler_member = point.child("euler"_u8);
    for (std::int64_t k = 0; k < 3; k++) {
        // A missing "pos" or "euler" needs no test of its own: the axes of an absent member are
        // absent too and take the default.
        pos[k] = pos_member.child(axes[k]).value(0.0);
        euler[k] = euler_member.child(axes[k]).value(0.0);
    }
    // -1 keeps a point without a room apart from one in room 0.
    room = point.child("room"_u8).value(std::int64_t(-1));
}

SplitToolkit::TEXT SplitToolkit::read_imu(const JsonParser &point) {
    return point.child("imu"_u8).value(TEXT());
}

void SplitToolkit::CaptureFileChecks::check(const TEXT &relative) {
    // mPath is overwritten by each check, so one object can't serve two threads at once.
    ConsistencyProc::check_file_existance(joined_path(mPath, mWorkingPath, relative));
}

// ---------------------------------------------------------------------------------------------
// The bodies

namespace {

// A stage's fixed true option, by stage name.
struct STAGE_OPTION {
    Plain<char> mStage;
    Plain<char> mOption;
};

constexpr STAGE_OPTION kStageOptions[] = {{"FinalFreeSpaceProcess", "mUseExtraFinalFreeSpace"}};

std::string_view view_of(const Plain<char> &text) {
    return std::string_view(text.self(), std::size_t(text.size()));
}

} // namespace

void SplitToolkit::write_stage_options(TaskFileWriter &writer, const SPLIT_BLOCK &stage) {
    // The names are compared by content, as equal literals need not share an address. The loop
    // runs on after a match, so a stage may have several rows, and a stage without a row gets no
    // option.
    for (const STAGE_OPTION &option : kStageOptions)
        if (view_of(option.mStage) == view_of(stage.mName))
            writer.boolean_member(option.mOption, true);
}

// The caller must have opened the array. It passes the floor's list position as id and the
// capture's "index" as subgroup: a second floor with index 5 is written with id 1 and subgroup 5.
void SplitToolkit::write_floor_entry(TaskFileWriter &writer, std::int64_t id, std::int64_t subgroup,
                                     const TEXT &name) {
    writer.open_element();
    writer.integer_member("id", id);
    writer.integer_member("subgroup", subgroup);
    writer.text_member("name", name);
    writer.close_object();
}

// The group of a capture without floors, in the form the floor stage has always been given it:
// a blank after each colon.
void SplitToolkit::write_default_floor(TaskFileWriter &writer) {
    // Keeps the members and order of write_floor_entry, so both kinds of group have the same
    // shape.
    writer.open_element();
    writer.line("\"id\": 0");
    writer.line("\"subgroup\": 0");
    writer.line("\"name\": \"floor_0\"");
    writer.close_object();
}

} // namespace QORAL
