/*
 * Picks the split variant that a scene's data.json asks for and forwards the run to it, and
 * supplies the nodes and bodies that variants share. Initialize looks the split type up in the
 * table, makes the variant and initializes it with the same path; execute then only passes the
 * call on. A node's constructor fetches the nodes it depends on with stack and registers a body
 * over references to them. Their fields hold defaults until the play, so a body may read them but
 * a constructor may not.
 */
#include "SplitProcess.hpp"
// The split factory, the dispatcher and its table, the shared nodes, the project file and the
// time texts. The variants are in SplitProcess_V<N>.cpp.

namespace QORAL {

using ZANO::ARGC;
using ZANO::ARGVP;
using ZANO::Deque;
using ZANO::FileSystemProc;
using ZANO::Function;
using ZANO::JsonParser;
using ZANO::Plain;
using ZANO::String;
using ZANO::StrongRef;
using ZANO::STRU8;
using ZANO::SyntaxTree;

using ZANO::operator""_u8;

using DISPATCHER = SplitProcess::Private::Implement<ARGC<0>>;

// The attribute keeps this symbol exported when the library is built with hidden visibility. The
// returned dispatcher has no variant yet; initialize chooses it.
__attribute__((visibility("default"))) StrongRef<Process> create_SplitProcess() {
    return StrongRef<Process>(StrongRef<DISPATCHER>::make());
}

// ---------------------------------------------------------------------------------------------
// The dispatcher

SplitProcess::Private::DISPATCH_ROW (&SplitProcess::Private::dispatch_table())[kDispatchRows] {
    // The rows of the list of SplitTypes.hpp, in its order; the README lists the split types that
    // run.
#define QORAL_DISPATCH_ROW(N) {"SPLIT_V" #N, &make_variant<ARGC<N>>},
    // Built on the first call from the type list: an entry N becomes the text "SPLIT_V" followed
    // by N, paired with the maker of that variant. A list longer than kDispatchRows does not
    // compile.
    static DISPATCH_ROW table[kDispatchRows] = {QORAL_SPLIT_TYPES(QORAL_DISPATCH_ROW)};
#undef QORAL_DISPATCH_ROW
    // This is a reference to the one table, not a copy, so a caller that changes a row changes
    // later dispatches too.
    return table;
}

// Works on locals until the folder, the name and the split type have passed, so a failure up to
// that point leaves the previous scene and variant in place. A failure in the variant's own
// initialize comes later, when the new path, name and variant are already held.
void DISPATCHER::initialize(const String<char> &path) {
    String<char> working_path = FileSystemProc::absolute_path(path);
    // The name comes from the path as given, because the absolute path ends in a separator and
    // would yield an empty name.
    String<char> working_name = ProcessFrame::working_name_of(path);
    {
        // The new name, checked under the field's own name before anything is read or changed.
        const String<char> &mWorkingName = working_name;
        // The spacing before the parentheses is part of the failure text that Process.hpp promises
        // to hosts.
        dynamic_assert(!mWorkingName.empty ());
    }
    ConsistencyProc::check_scene_folder(working_path);
    StrongRef<Process> variant;
    String<char> split_type;
    {
        const JsonParser data_json = ConsistencyProc::load_data_json(working_path);
        // A data.json without "split_type" gives an empty text, which matches no row and fails in
        // dispatch.
        split_type = data_json.child("split_type"_u8).value(String<char>());
        variant = dispatch(split_type);
    }
    mWorkingPath = std::move(working_path);
    mWorkingName = std::move(working_name);
    mSplitType = std::move(split_type);
    // The earlier variant goes before the new one is initialized: it held its only reference.
    mDispatcher = StrongRef<Process>();
    mDispatcher = std::move(variant);
    // The variant receives the original path, not mWorkingPath: it takes its own name from the
    // last component, which must not be empty.
    mDispatcher.to().initialize(path);
}

void DISPATCHER::execute() {
    // Fails when execute is called before an initialize has chosen a variant.
    dynamic_assert(mDispatcher.exist ());
    mDispatcher.to().execute();
}

// Compares the whole text with each row in table order and makes a new variant from the first
// match. An unknown type prints an error and fails.
StrongRef<Process> DISPATCHER::dispatch(const String<char> &split_type) {
    for (const DISPATCH_ROW &row : SplitProcess::Private::dispatch_table()) {
        if (!split_type.equal(row.mSplitType))
            continue;
        return row.mMaker();
    }
    ConsoleProc::print();
    ConsoleProc::error("bad 'split_type' in data.json");
    dynamic_assert(false);
    // Never reached, since the assertion above throws; it gives the function a return value on
    // this path.
    return StrongRef<Process>();
}

// ---------------------------------------------------------------------------------------------
// The shared nodes

DISPATCHER::ACT_mWorkingPath::ACT_mWorkingPath(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    // The settings are read through the reference when the body runs; mSkipSplitDataJson is still
    // false while this constructor runs.
    tree.then([&path, &setting] {
        ConsoleProc::info("ACT_mWorkingPath");
        SplitNodeProc::prepare_working_path(path.mWorkingPath, setting.mSkipSplitDataJson);
    });
}

DISPATCHER::CON_mSettingXml::CON_mSettingXml(SyntaxTree &tree) : mSettingXml() {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    // The body fills this node's own mSettingXml through a reference, so the node must not move
    // before the play.
    tree.then(SplitNodeProc::setting_xml_body(path.mWorkingPath, "SplitProcess"_u8, mSettingXml,
                                              "CON_mSettingXml"));
}

DISPATCHER::CON_mSetting::CON_mSetting(SyntaxTree &tree)
    : mIgnoreCaptureData(false), mSkipSplitDataJson(false), mFileWriterBufferSize(0) {
    const CON_mSettingXml &xml = tree.stack(ARGVP<CON_mSettingXml>);
    tree.then([this, &xml] {
        ConsoleProc::info("CON_mSetting");
        const ZANO::XmlParser &section = xml.mSettingXml;
        mIgnoreCaptureData = section.child("mIgnoreCaptureData"_u8).value(false);
        mSkipSplitDataJson = section.child("mSkipSplitDataJson"_u8).value(false);
        // Without settings, capture files are copied, old upload lists are removed and the text
        // limit is 268435456 bytes, which is 256 * 1024 * 1024.
        mFileWriterBufferSize = section.child("mFileWriterBufferSize"_u8).value(std::int64_t(268435456));
    });
}

// Loads data.json again during the play, because the dispatcher keeps only the split type from its
// own reading. Missing members read as an empty text or false.
DISPATCHER::CON_mDataJson::CON_mDataJson(SyntaxTree &tree)
    : mSkyboxType(), mHasVisionTxt(false), mHasSourceImages(false) {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    tree.then([this, &path] {
        ConsoleProc::info("CON_mDataJson");
        const JsonParser data_json = ConsistencyProc::load_data_json(path.mWorkingPath);
        mSkyboxType = data_json.child("skybox_type"_u8).value(String<char>());
        const JsonParser extras = data_json.child("extras"_u8);
        mHasVisionTxt = extras.child("has_vision_txt"_u8).value(false);
        mHasSourceImages = extras.child("has_source_images"_u8).value(false);
    });
}

DISPATCHER::CON_mProject::CON_mProject(SyntaxTree &tree) : NDS_mProject() {
    init_members();
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    // Uses the plain reading, so this node leaves both time texts empty and the expected time at
    // 0; read_project_with_times is the one that computes them.
    tree.then([this, &path] { SplitNodeProc::read_project(path.mWorkingPath, *this); });
}

DISPATCHER::ACT_mProjectJson::ACT_mProjectJson(SyntaxTree &tree) {
    const VAR_mWorkingPath &path = tree.stack(ARGVP<VAR_mWorkingPath>);
    const CON_mSetting &setting = tree.stack(ARGVP<CON_mSetting>);
    const CON_mProject &project = tree.stack(ARGVP<CON_mProject>);
    // mFileWriterBufferSize is still 0 at this point; a copy taken here would leave the writer no
    // room.
    tree.then(SplitNodeProc::project_json_body(path.mWorkingPath, setting.mFileWriterBufferSize, project,
                                               "ACT_mProjectJson"));
}

SplitProcess::Private::SFMDataBinAction::SFMDataBinAction(SyntaxTree &tree) {
    const DISPATCHER::VAR_mWorkingPath &path = tree.stack(ARGVP<DISPATCHER::VAR_mWorkingPath>);
    const DISPATCHER::CON_mSetting &setting = tree.stack(ARGVP<DISPATCHER::CON_mSetting>);
    tree.then([&path, &setting] {
        // The destination comes before the source: capture/sfm_data.bin is copied to
        // caches/sfm_data.bin.
        SplitNodeProc::copy_capture_file(path.mWorkingPath, setting, "ACT_mSFMDataBin", "caches/sfm_data.bin",
                                         "capture/sfm_data.bin");
    });
}

SplitProcess::Private::ParametersJsonAction::ParametersJsonAction(SyntaxTree &tree) {
    const DISPATCHER::VAR_mWorkingPath &path = tree.stack(ARGVP<DISPATCHER::VAR_mWorkingPath>);
    const DISPATCHER::CON_mSetting &setting = tree.stack(ARGVP<DISPATCHER::CON_mSetting>);
    tree.then([&path, &setting] {
        // The target lies in caches/images, one of the folders that prepare_working_path builds.
        SplitNodeProc::copy_capture_file(path.mWorkingPath, setting, "ACT_mParametersJson",
                                         "caches/images/parameters.json", "capture/parameters.json");
    });
}

SplitProcess::Private::AlignIntStringFunction::AlignIntStringFunction(SyntaxTree &tree) : mAlignIntString() {
    tree.mark_as_function();
    // mAlignIntString is empty until this body runs. time_point_string and duration_string keep a
    // reference to such a holder, so they may be built earlier but invoked only afterwards.
    tree.then([this] {
        ConsoleProc::info("SUB_mBuildAlignIntString");
        // A lambda in a holder, as every held function is: callers invoke it, none takes it apart.
        mAlignIntString =
            SplitNodeProc::ALIGN_INT_STRING([](const std::int64_t &val, const std::int64_t &align) {
                return SplitNodeProc::align_int_string(val, align);
            });
    });
}

// ---------------------------------------------------------------------------------------------
// The shared bodies

namespace {

constexpr Plain<char> kCacheFolders[] = {Plain<char>("caches/images"),    Plain<char>("caches/videos"),
                                         Plain<char>("caches/intensity"), Plain<char>("caches/depthmap"),
                                         Plain<char>("caches/imagemap"),  Plain<char>("results")};

// The skybox kinds stitched at normal quality when the capture's resolution is "0".
constexpr Plain<char> kNormalSkyboxTypes[] = {Plain<char>("SKYBOX_V1"), Plain<char>("SKYBOX_V2"),
                                              Plain<char>("SKYBOX_V3"), Plain<char>("SKYBOX_V5"),
                                              Plain<char>("SKYBOX_V8"), Plain<char>("SKYBOX_V9")};

// Joins without adding a separator, so working_path must end in one: "/data/s/" and "results" give
// "/data/s/results".
String<char> in_folder(const String<char> &working_path, const Plain<char> &name) {
    return String<char>::make(working_path, name);
}

// Seconds as a duration; a count read from a file that leaves the range fails instead of wrapping.
ZANO::Duration duration_of_seconds(std::int64_t seconds) {
    // Duration takes milliseconds. A count of 9223372036854775 seconds still fits after the
    // multiplication; 9223372036854776 overflows and fails.
    std::int64_t milliseconds = 0;
    const bool milliseconds_fit = !__builtin_mul_overflow(seconds, std::int64_t(1000), &milliseconds);
    dynamic_assert(milliseconds_fit);
    return ZANO::Duration(milliseconds);
}

// Counts decimal digits by dividing by ten: 100 becomes 10, then 1, which gives 3. Values below
// 10, including 0, give 1.
std::int64_t digit_count(std::int64_t value) noexcept {
    std::int64_t ret = 1;
    while (value >= 10) {
        value /= 10;
        ret++;
    }
    return ret;
}

} // namespace

// Resolution "0" gives "normal" only for the listed skybox kinds: SKYBOX_V1 does, while SKYBOX_V4
// falls through to "high". Resolution "1" gives "high2" whatever the skybox, and other texts, an
// empty one included, give "high".
String<STRU8> SplitNodeProc::stitch_main_param(const String<char> &resolution,
                                               const String<char> &skybox_type) {
    if (resolution.equal(Plain<char>("0"))) {
        for (const Plain<char> &normal : kNormalSkyboxTypes)
            if (skybox_type.equal(normal))
                return String<STRU8>("normal"_u8);
    }
    if (resolution.equal(Plain<char>("1")))
        return String<STRU8>("high2"_u8);
    return String<STRU8>("high"_u8);
}

Function<void()> SplitNodeProc::stitch_main_param_body(const String<char> &resolution,
                                                       const SHARED::CON_mDataJson &data_json,
                                                       String<STRU8> &value, const Plain<char> &node_name) {
    // mSkyboxType is read when the body runs, after its node has been filled. The resolution and
    // value references must stay valid until then.
    return [&resolution, &data_json, &value, node_name] {
        ConsoleProc::info(node_name);
        value = stitch_main_param(resolution, data_json.mSkyboxType);
    };
}

// Returns the index of the first match in the order of the deque, which is not sorted here, or -1
// when no name matches.
std::int64_t SplitNodeProc::find_first_png(const Deque<String<char>> &names) {
    for (std::int64_t i = 0; i < names.length(); i++) {
        const String<char> &name = names.get(names.find_pos(i));
        const std::int64_t len = name.length();
        // Skips a bare ".png" and keeps the start index below from going negative.
        if (len <= 4)
            continue;
        // Both ends of segment are included: "a.png" has length 5, so positions 1 to 4 give
        // ".png".
        const String<char> suffix = name.segment(len - 4, len - 1);
        if (suffix.equal(Plain<char>(".png")))
            return i;
    }
    return -1;
}

void SplitNodeProc::prepare_working_path(const String<char> &working_path, bool skip_split_data_json) {
    for (const Plain<char> &folder : kCacheFolders)
        FileSystemProc::build_directory(in_folder(working_path, folder));
    // The folders are built in either case; skipping keeps the upload lists of an earlier run for
    // the next fusion to join.
    if (skip_split_data_json)
        return;
    for (const Plain<char> &list : ProcessFrame::kUploadLists)
        // An old list that stayed would be merged by the next fusion as if this split wrote it.
        FileSystemProc::remove_file(in_folder(working_path, list));
}

void SplitNodeProc::copy_capture_file(const String<char> &working_path, const SHARED::CON_mSetting &setting,
                                      const Plain<char> &node_name, const Plain<char> &to,
                                      const Plain<char> &from) {
    ConsoleProc::info(node_name);
    // Ignoring capture data leaves any copy already in caches as it is and does not require the
    // source to exist.
    if (setting.mIgnoreCaptureData)
        return;
    const String<char> dst = in_folder(working_path, to);
    const String<char> src = in_folder(working_path, from);
    ConsistencyProc::check_file_existance(src);
    // The old copy stays until the new one is whole: a kill or a full disk loses neither.
    FileSystemProc::replace_by_copy(dst, src);
}

// Pads with zeros on the left to exactly align characters: 7 at width 2 gives one zero and then
// the digit at index 1, "07". A number wider than align, such as 123 at width 2, fails instead of
// being cut. Zero has one digit, so align must be at least 1.
String<STRU8> SplitNodeProc::align_int_string(const std::int64_t &val, const std::int64_t &align) {
    // A minus sign would count as a digit and land behind the zeros, turning -5 at width 4 into
    // "00-5".
    dynamic_assert(val >= 0 && val <= VALUE_INTMAX);
    const String<STRU8> digits = String<STRU8>::make(val);
    const std::int64_t r2x = digits.length();
    dynamic_assert(r2x <= align);
    String<STRU8> ret(align);
    for (std::int64_t i = 0; i < align - r2x; i++)
        ret.get(i) = STRU8('0');
    for (std::int64_t i = 0; i < r2x; i++)
        ret.get(align - r2x + i) = digits.get(i);
    return ret;
}

// Gives year, month, day, hour and minute without separators: 7 March 2025, 09:05 becomes
// "202503070905". The returned function holds align by reference, so that holder must outlive it.
// A year beyond 9999 fails the width check.
SplitNodeProc::TIME_POINT_STRING SplitNodeProc::time_point_string(const ALIGN_INT_STRING &align) {
    return [&align](const ZANO::TimePoint &point) {
        const ZANO::Array<std::int64_t, ARGC<8>> r1x = point.calendar();
        const String<STRU8> year = align.invoke(r1x.get(0), 4);
        const String<STRU8> month = align.invoke(r1x.get(1), 2);
        const String<STRU8> day = align.invoke(r1x.get(2), 2);
        const String<STRU8> hour = align.invoke(r1x.get(5), 2);
        const String<STRU8> minute = align.invoke(r1x.get(6), 2);
        return String<STRU8>::make(year, month, day, hour, minute);
    };
}

SplitNodeProc::DURATION_STRING SplitNodeProc::duration_string(const ALIGN_INT_STRING &align) {
    return [&align](const ZANO::Duration &duration) {
        const std::int64_t h = duration.hours();
        // minutes and seconds count the whole duration, so the remainder leaves the part below the
        // next larger unit: 6000 seconds are 100 minutes, giving 1 hour and 40 minutes. Hours are
        // not reduced, so 360000 seconds read "100:00:00".
        const std::int64_t m = duration.minutes() % 60;
        const std::int64_t s = duration.seconds() % 60;
        // Two digits at least, and as many as a run of 100 hours or more needs.
        const String<STRU8> hours = align.invoke(h, h < 100 ? 2 : digit_count(h));
        const String<STRU8> minutes = align.invoke(m, 2);
        const String<STRU8> seconds = align.invoke(s, 2);
        return String<STRU8>::make(hours, ":", minutes, ":", seconds);
    };
}

// Carries over only the identifiers and the creation time; the other fields are set afresh,
// whatever the file held. Missing members read as empty or 0.
void SplitNodeProc::read_project(const String<char> &working_path, NDS_mProject &project,
                                 const Plain<char> &node_name) {
    ConsoleProc::info(node_name);
    const JsonParser root = JsonParser::load_file(in_folder(working_path, Plain<char>("project.json")));
    project.mProtocol = String<STRU8>("vexlo2_2022"_u8);
    project.mVersion = String<STRU8>();
    project.mDescription = String<STRU8>();
    project.mCategory = String<STRU8>("default"_u8);
    project.mUuid = root.child("uuid"_u8).value(String<STRU8>());
    project.mSceneNum = root.child("sceneNum"_u8).value(String<STRU8>());
    project.mDataSource = root.child("dataSource"_u8).value(String<STRU8>());
    project.mCreateTime = root.child("create_time"_u8).value(std::int64_t(0));
    project.mCreateTimeS = String<STRU8>();
    project.mDone = false;
    // The scene counts as crashed from the start of the split until the fusion marks it done, so a
    // run that stops in between leaves that state in project.json.
    project.mCrashed = true;
    project.mExpectTime = 0;
    project.mExpectTimeS = String<STRU8>();
    project.mProgress = 0.0;
}

void SplitNodeProc::read_project_with_times(const String<char> &working_path,
                                            const TIME_POINT_STRING &time_point_string,
                                            const DURATION_STRING &duration_string, std::int64_t view_count,
                                            bool high, NDS_mProject &project, const Plain<char> &node_name) {
    // Must come first: it loads mCreateTime, used just below, and clears the time texts that the
    // following lines fill.
    read_project(working_path, project, node_name);
    // The default TimePoint serves as the epoch to which the creation seconds are added.
    const ZANO::TimePoint created = ZANO::TimePoint().add(duration_of_seconds(project.mCreateTime));
    project.mCreateTimeS = time_point_string.invoke(created);
    project.mDone = false;
    project.mCrashed = true;
    // Allows 300 seconds a view at high quality and 240 otherwise: 20 views give 6000 seconds,
    // "01:40:00", or 4800 seconds, "01:20:00".
    project.mExpectTime = view_count * (high ? 300 : 240);
    ConsoleProc::debug("expect_time = ", project.mExpectTime);
    project.mExpectTimeS = duration_string.invoke(duration_of_seconds(project.mExpectTime));
    project.mProgress = 0.0;
}

} // namespace QORAL
