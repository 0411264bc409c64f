// "project.json" as the split writes it, byte for byte; the two readers; the time texts; and the
// shared stitch quality and file-list search.
#include "split_testing.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace split_test;
using QORAL::NDS_mProject;
using QORAL::SplitNodeProc;
using ZANO::Deque;
using ZANO::Duration;
using ZANO::String;
using ZANO::TimePoint;

// The file of a scene split without a "project.json": 249 bytes.
const std::string kFromNoFile = "{\r\n"
                                "\t\"protocol\":\"vexlo2_2022\"\r\n"
                                ",\t\"version\":\"\"\r\n"
                                ",\t\"uuid\":\"\"\r\n"
                                ",\t\"sceneNum\":\"\"\r\n"
                                ",\t\"dataSource\":\"\"\r\n"
                                ",\t\"create_time\":0\r\n"
                                ",\t\"create_time_s\":\"\"\r\n"
                                ",\t\"state\":{\r\n"
                                "\t\t\"done\":false\r\n"
                                ",\t\t\"crashed\":true\r\n"
                                ",\t\t\"expect_time\":0\r\n"
                                ",\t\t\"expect_time_s\":\"\"\r\n"
                                ",\t\t\"progress\":0\r\n"
                                "\t}\r\n"
                                "}";

// The file with the members given, in the writer's layout.
std::string project_text(const std::string &uuid, const std::string &scene_num,
                         const std::string &data_source, const std::string &create_time,
                         const std::string &create_time_s, const std::string &expect_time,
                         const std::string &expect_time_s) {
    // Inserts the arguments as they are, so a caller passes texts already escaped for JSON and
    // numbers as digits. With empty texts and "0" for both times the result equals the 249 bytes
    // of kFromNoFile, and every character in an argument beyond that adds one byte.
    return "{\r\n"
           "\t\"protocol\":\"vexlo2_2022\"\r\n"
           ",\t\"version\":\"\"\r\n"
           ",\t\"uuid\":\"" +
           uuid + "\"\r\n,\t\"sceneNum\":\"" + scene_num + "\"\r\n,\t\"dataSource\":\"" + data_source +
           "\"\r\n,\t\"create_time\":" + create_time + "\r\n,\t\"create_time_s\":\"" + create_time_s +
           "\"\r\n,\t\"state\":{\r\n"
           "\t\t\"done\":false\r\n"
           ",\t\t\"crashed\":true\r\n"
           ",\t\t\"expect_time\":" +
           expect_time + "\r\n,\t\t\"expect_time_s\":\"" + expect_time_s +
           "\"\r\n"
           ",\t\t\"progress\":0\r\n"
           "\t}\r\n"
           "}";
}

// Builds on UtcTest so that the calendar texts do not depend on the time zone of the machine. The
// helpers work on one scene folder, and entries() is how a test notices a file left beside
// "project.json".
class ProjectFile : public UtcTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the base has to be called here for its
        // preparation to happen at all.
        UtcTest::SetUp();
        std::filesystem::create_directories(scene());
    }

    std::string scene() const { return mScratch.at("scene"); }
    std::string project() const { return mScratch.at("scene/project.json"); }

    // Unlike a helper that makes parent folders, this one needs the target's folder to exist, so
    // names are those of files directly in the scene.
    void put(const std::string &name, const std::string &content) const {
        std::ofstream(mScratch.at("scene/" + name), std::ios::binary) << content;
    }

    // The working path action comes along because the split makes "caches" and "results" in the
    // scene, which the folder listings below expect.
    RUN split() const { return run_variant<FRAME::ACT_mWorkingPath, FRAME::ACT_mProjectJson>(scene()); }

    // Names of one level, files and folders alike, sorted because the iterator's order is
    // unspecified.
    std::vector<std::string> entries() const {
        std::vector<std::string> ret;
        for (const auto &entry : std::filesystem::directory_iterator(scene()))
            ret.push_back(entry.path().filename().string());
        std::sort(ret.begin(), ret.end());
        return ret;
    }

    const ScratchFolder mScratch;
};

TEST_F(ProjectFile, WrittenFromNoFile) {
    // Checks the expected text itself first, so a slip in the literal is not mistaken for a change
    // in the writer. Other tests count on this length.
    ASSERT_EQ(kFromNoFile.size(), 249u);
    const RUN ran = split();
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(project()), kFromNoFile);
}

// Shows which members survive the split's rewrite: the identifiers and the creation time, read
// as text (a number as written) or as a whole integer; the rest is rebuilt or dropped.
TEST_F(ProjectFile, RewriteKeepsTheIdentifiersAndCreationTime) {
    // Every member here differs from what the split writes by default, so each one shows whether
    // it was kept or rebuilt. The "uuid" inside "extra" must not be taken for the one at the top
    // level.
    put("project.json",
        R"({"protocol":"old","version":"9","description":"d","category":"c",)"
        R"("uuid":"a/b'c\"d\\e\u0001é","sceneNum":12,"dataSource":true,)"
        R"("create_time":"1700000000","create_time_s":"x",)"
        R"("state":{"done":true,"crashed":false,"expect_time":5,"expect_time_s":"y","progress":1},)"
        R"("extra":{"uuid":"inner"}})");
    const RUN ran = split();
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(project()),
              project_text(R"(a\/b'c\"d\\e\u0001é)", "12", "true", "1700000000", "", "0", ""));
}

TEST_F(ProjectFile, CreationTimeReadsOnlyAsAWholeInteger) {
    const struct {
        const char *mValue;
        // A quoted whole number counts, a fraction or exponent does not, even when its value is
        // whole: 1700000000.0 gives 0. The largest 64-bit value is kept exactly, which a detour
        // through a floating-point number would not do.
        const char *mWritten;
    } kCases[] = {{"1700000000", "1700000000"},
                  {"-5", "-5"},
                  {"\"42\"", "42"},
                  {"1.7e9", "0"},
                  {"1700000000.0", "0"},
                  {"\"12x\"", "0"},
                  {"true", "0"},
                  {"null", "0"},
                  {"[1]", "0"},
                  {"9223372036854775807", "9223372036854775807"}};
    for (const auto &c : kCases) {
        // Replaces the file that the previous case's run has rewritten, so no value carries over.
        put("project.json", std::string("{\"create_time\":") + c.mValue + "}");
        const RUN ran = split();
        EXPECT_EQ(ran.mFailure, "") << c.mValue;
        EXPECT_EQ(read_text(project()), project_text("", "", "", c.mWritten, "", "0", "")) << c.mValue;
    }
}

TEST_F(ProjectFile, MalformedFileStopsTheRunAndStaysAsItWas) {
    // An empty file, a text cut off after a colon, and two documents in one file. An empty file is
    // thus not treated like a missing one, which is accepted.
    for (const char *text : {"", "{\"uuid\":", "{} {}"}) {
        put("project.json", text);
        const RUN ran = split();
        // The failure must come from the JSON reader; the file name is left without its ending, so
        // any source whose name starts this way matches.
        EXPECT_NE(ran.mFailure.find(" in dependencies/__ZANO__/zano_serialization"), std::string::npos)
            << text << ": " << ran.mFailure;
        // The record is read before the writer plays, so a file that cannot be read is never
        // overwritten.
        EXPECT_EQ(ran.mOutput.find("ACT_mProjectJson"), std::string::npos);
        EXPECT_EQ(read_text(project()), text);
    }
}

// Shows that a text larger than the configured buffer, or a buffer of no bytes, fails and leaves
// the old file whole with nothing beside it.
TEST_F(ProjectFile, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = R"({"uuid":"kept"})";
    put("project.json", old);
    // "caches" and "results" are listed because the working path action plays before the write
    // fails.
    const std::vector<std::string> before = {"caches", "project.json", "results", "setting.xml"};
    // The rewrite is 253 bytes.
    for (const char *size : {"64", "252", "0", "-1"}) {
        // 252 is one byte short of the 249 bytes of the empty file plus the 4 of "kept"; 0 and -1
        // are accepted as settings and fail when the file is written.
        put("setting.xml", std::string("<_Vexlo><SplitProcess><mFileWriterBufferSize value=\"") + size +
                               "\"/></SplitProcess></_Vexlo>");
        const RUN ran = split();
        EXPECT_NE(ran.mFailure, "") << size;
        EXPECT_EQ(read_text(project()), old) << size;
        EXPECT_EQ(entries(), before) << size;
    }
    // Exactly the size of the text is enough, so the writer needs no spare byte.
    put("setting.xml",
        "<_Vexlo><SplitProcess><mFileWriterBufferSize value=\"253\"/></SplitProcess></_Vexlo>");
    const RUN ran = split();
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(project()), project_text("kept", "", "", "0", "", "0", ""));
}

TEST_F(ProjectFile, FolderInThePlaceOfTheFileIsLeftAsItWas) {
    // An existing folder cannot be read or replaced as a file. The test leaves open which step
    // fails and checks that the folder stays and nothing new lies beside it.
    std::filesystem::create_directories(project());
    const RUN ran = split();
    EXPECT_NE(ran.mFailure, "");
    EXPECT_TRUE(std::filesystem::is_directory(project()));
    EXPECT_EQ(entries(), (std::vector<std::string>{"caches", "project.json", "results"}));
}

// The reader of the variants with times in their project file, and the file it leads to.
struct TimedProject {
    // Has to stay the first member: the two functions below are built from it, and members are
    // initialised in the order of their declaration.
    SplitNodeProc::ALIGN_INT_STRING mAlign{&SplitNodeProc::align_int_string};
    SplitNodeProc::TIME_POINT_STRING mTimePoint{SplitNodeProc::time_point_string(mAlign)};
    SplitNodeProc::DURATION_STRING mDuration{SplitNodeProc::duration_string(mAlign)};

    // Catches output and failure in the returned RUN, while the record is filled through the
    // reference and can be looked at afterwards. The slash is added because the reader takes the
    // folder with its separator.
    RUN read(const std::string &folder, const std::int64_t &views, const bool &high,
             NDS_mProject &project) const {
        return run([&] {
            SplitNodeProc::read_project_with_times(text_of(folder + "/"), mTimePoint, mDuration, views, high,
                                                   project);
        });
    }
};

TEST_F(ProjectFile, VariantReaderWritesTheTimes) {
    const struct {
        const char *mFile;
        std::int64_t mViews;
        bool mHigh;
        const char *mCreateTimeS;
        // The views times 240 seconds, or 300 for high quality: 10 views give 2400 or 3000. A run
        // of 1499 views takes 359760 seconds, 99 hours and 56 minutes; one more view gives 360000,
        // the first three-digit hour.
        std::int64_t mExpectTime;
        const char *mExpectTimeS;
    } kCases[] = {
        {nullptr, 0, false, "197001010000", 0, "00:00:00"},
        {nullptr, 10, false, "197001010000", 2400, "00:40:00"},
        {nullptr, 10, true, "197001010000", 3000, "00:50:00"},
        {R"({"create_time":1747732739})", 1, false, "202505200918", 240, "00:04:00"},
        {R"({"create_time":1740985500})", 1499, false, "202503030705", 359760, "99:56:00"},
        // A run of 100 hours or more keeps every digit of its hours.
        {nullptr, 1500, false, "197001010000", 360000, "100:00:00"},
        {nullptr, 1200, true, "197001010000", 360000, "100:00:00"},
        {nullptr, 50000, true, "197001010000", 15000000, "4166:40:00"},
    };
    const TimedProject timed;
    for (const auto &c : kCases) {
        // The reader must see this case's file or none, not the one of the case before.
        std::filesystem::remove(project());
        if (c.mFile != nullptr)
            put("project.json", c.mFile);
        NDS_mProject record;
        const RUN ran = timed.read(scene(), c.mViews, c.mHigh, record);
        EXPECT_EQ(ran.mFailure, "") << c.mViews;
        // Compares the whole output, so the reader prints its name and the expected time and
        // nothing else.
        EXPECT_EQ(ran.mOutput, "CON_mProject\nexpect_time = " + std::to_string(c.mExpectTime) + "\n");
        EXPECT_EQ(u8_of(record.mCreateTimeS), c.mCreateTimeS) << c.mViews;
        EXPECT_EQ(record.mExpectTime, c.mExpectTime) << c.mViews;
        EXPECT_EQ(u8_of(record.mExpectTimeS), c.mExpectTimeS) << c.mViews;
        // The state is set for a split that has just begun: not done, marked as crashed, no
        // progress.
        EXPECT_FALSE(record.mDone);
        EXPECT_TRUE(record.mCrashed);
        EXPECT_EQ(record.mProgress, 0.0);
    }
}

TEST_F(ProjectFile, VariantReadersFileByteForByte) {
    put("project.json", R"({"uuid":"u-1","sceneNum":"3","dataSource":"cam","create_time":1747732739})");
    NDS_mProject record;
    const TimedProject timed;
    // Asserted, because writing a record that was not filled would make the comparison below
    // meaningless.
    ASSERT_EQ(timed.read(scene(), 10, false, record).mFailure, "");
    // The result of this run is dropped; a failed write would leave the input file in place and
    // fail the byte comparison. The 4096 is the buffer size and is larger than the text.
    static_cast<void>(run([&] { SplitNodeProc::write_project_json(text_of(scene() + "/"), 4096, record); }));
    EXPECT_EQ(read_text(project()),
              project_text("u-1", "3", "cam", "1747732739", "202505200918", "2400", "00:40:00"));
}

// A variant with times in its project file, on the shared function nodes and writer.
struct SUB_mBuildAlignIntString : QORAL::SplitProcess::Private::AlignIntStringFunction {
    using AlignIntStringFunction::AlignIntStringFunction;
};

// Names the digit function's node as its argument, so that node joins the run by itself and plays
// before this one.
struct SUB_mBuildTimePointString
    : QORAL::SplitProcess::Private::TimePointStringFunction<SUB_mBuildAlignIntString> {
    using TimePointStringFunction::TimePointStringFunction;
};

struct CON_mCaptureDatazunth {
    // Zero until the body plays. The 10 set there leads to 10 * 240 = 2400 seconds in the project
    // file, while a count read too early would give 0.
    std::int64_t mViewCount;
    explicit CON_mCaptureDatazunth(ZANO::SyntaxTree &tree) : mViewCount(0) {
        static_cast<void>(tree.stack(ZANO::ARGVP<FRAME::VAR_mWorkingPath>));
        tree.then([this] { mViewCount = 10; });
    }
};

// The node is itself the project record: its body fills the inherited members through *this, and
// the writer action reads them from the node.
struct CON_mProject : NDS_mProject {
    explicit CON_mProject(ZANO::SyntaxTree &tree) {
        const FRAME::VAR_mWorkingPath &path = tree.stack(ZANO::ARGVP<FRAME::VAR_mWorkingPath>);
        const CON_mCaptureDatazunth &capture = tree.stack(ZANO::ARGVP<CON_mCaptureDatazunth>);
        const SUB_mBuildTimePointString &times = tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>);
        // Asking twice for the same type must give the same node, compared by address; otherwise
        // the functions would be built and played more than once.
        EXPECT_EQ(&times, &tree.stack(ZANO::ARGVP<SUB_mBuildTimePointString>));
        // Holds references to the other nodes because the path, the functions and the view count
        // are filled by bodies that play before this one.
        tree.then([this, &path, &capture, &times] {
            SplitNodeProc::read_project_with_times(path.mWorkingPath, times.mTimePointString,
                                                   times.mDurationString, capture.mViewCount, false, *this);
        });
    }
};

// The shared writer takes the record type as its argument, so it writes this variant's times and
// not the frame's own record.
struct ACT_mProjectJson : QORAL::SplitProcess::Private::ProjectJsonAction<CON_mProject> {
    using ProjectJsonAction::ProjectJsonAction;
};

// Shows a variant's own project nodes in a run: the time texts made by its function nodes before
// its reader plays, and the file its writer leaves.
TEST_F(ProjectFile, VariantProjectNodesInARun) {
    put("project.json", R"({"uuid":"u-1","create_time":1747732739})");
    // The reader, the capture record and the function nodes are not named; they come in through
    // what the writer depends on.
    const RUN ran = run_variant<FRAME::ACT_mWorkingPath, ACT_mProjectJson>(scene());
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_NE(ran.mOutput.find("SUB_mBuildAlignIntString\nSUB_mBuildTimePointString\n"), std::string::npos)
        << ran.mOutput;
    // The expected time stands between the two node names, so it is printed by the reader's body
    // before the writer plays.
    EXPECT_NE(ran.mOutput.find("CON_mProject\nexpect_time = 2400\nACT_mProjectJson\n"), std::string::npos)
        << ran.mOutput;
    EXPECT_EQ(read_text(project()),
              project_text("u-1", "", "", "1747732739", "202505200918", "2400", "00:40:00"));
}

// A creation time whose milliseconds leave the 64-bit range fails instead of wrapping.
TEST_F(ProjectFile, VariantReaderRefusesACreationTimeOutOfRange) {
    // The split without times writes this value back unchanged, because it never converts it. Here
    // the seconds are multiplied by 1000, which a 64-bit number cannot hold.
    put("project.json", R"({"create_time":9223372036854775807})");
    NDS_mProject record;
    const RUN ran = TimedProject().read(scene(), 1, false, record);
    EXPECT_TRUE(is_check(ran.mFailure, "milliseconds_fit", "duration_of_seconds", kSplitSource));
}

// Adds nothing of its own; it gives these tests the time zone of UtcTest under a name of their
// own.
class TimeTexts : public UtcTest {};

TEST_F(TimeTexts, AlignedDigits) {
    const struct {
        std::int64_t mValue;
        // The smallest width of the text, filled with zeros on the left: 5 with width 4 gives
        // "0005".
        std::int64_t mAlign;
        const char *mText;
    } kCases[] = {{0, 2, "00"},      {7, 2, "07"},   {59, 2, "59"},
                  {2025, 4, "2025"}, {5, 4, "0005"}, {2147483647, 10, "2147483647"},
                  {123, 6, "000123"}};
    for (const auto &c : kCases)
        EXPECT_EQ(u8_of(SplitNodeProc::align_int_string(c.mValue, c.mAlign)), c.mText);
    // Three digits do not fit a width of two. The function fails instead of cutting the number or
    // widening the text.
    EXPECT_TRUE(is_check(failure_text([] { SplitNodeProc::align_int_string(100, 2); }), "r2x <= align",
                         "align_int_string", kSplitSource));
    // One below and one above the accepted range of 0 to 2147483647. Width 12 has room for both,
    // so it is the range check that fails and not the width check.
    for (const std::int64_t value : {std::int64_t(-1), std::int64_t(2147483648)})
        EXPECT_TRUE(is_check(failure_text([&] { SplitNodeProc::align_int_string(value, 12); }),
                             "val >= 0 && val <= VALUE_INTMAX", "align_int_string", kSplitSource));
}

TEST_F(TimeTexts, TimePointAsLocalCalendarDigits) {
    const TimedProject timed;
    // The seconds are dropped, not rounded: 1747732739 is 59 seconds after 1747732680 and gives
    // the same minute. The last case is the final second of a leap day.
    const struct {
        std::int64_t mSeconds;
        const char *mText;
    } kCases[] = {{0, "197001010000"},
                  {1747732739, "202505200918"},
                  {1747732680, "202505200918"},
                  {1740985500, "202503030705"},
                  {951868799, "200002292359"}};
    for (const auto &c : kCases) {
        // A tick is 100 nanoseconds, so one second is 10000000 ticks.
        const TimePoint point = TimePoint::from_ticks(c.mSeconds * 10000000);
        EXPECT_EQ(u8_of(timed.mTimePoint.invoke(point)), c.mText) << c.mSeconds;
    }
    ::setenv("TZ", "UTC-8", 1);
    ::tzset();
    // In the POSIX notation "UTC-8" lies eight hours east of UTC, so the epoch reads 08:00. This
    // shows that the text uses the local zone of the moment it is made.
    EXPECT_EQ(u8_of(timed.mTimePoint.invoke(TimePoint())), "197001010800");
}

TEST_F(TimeTexts, DurationAsHoursMinutesSeconds) {
    const TimedProject timed;
    // Parts of a second are cut towards zero, so 999 and -500 both give "00:00:00". Hours do not
    // turn into days: 90000000 is 25 hours, and from 100 hours on the hour field grows.
    const struct {
        std::int64_t mMilliseconds;
        const char *mText;
    } kCases[] = {{0, "00:00:00"},          {999, "00:00:00"},          {2400000, "00:40:00"},
                  {3725000, "01:02:05"},    {90000000, "25:00:00"},     {359999000, "99:59:59"},
                  {360000000, "100:00:00"}, {4442400000, "1234:00:00"}, {-500, "00:00:00"}};
    for (const auto &c : kCases)
        EXPECT_EQ(u8_of(timed.mDuration.invoke(Duration(c.mMilliseconds))), c.mText) << c.mMilliseconds;
    // A whole negative second is no longer cut to zero; it reaches the digit function as -1 and
    // fails its range check.
    EXPECT_TRUE(is_check(failure_text([&] { timed.mDuration.invoke(Duration(-1000)); }),
                         "val >= 0 && val <= VALUE_INTMAX", "align_int_string", kSplitSource));
}

TEST(StitchQuality, ByResolutionAndSkyboxKind) {
    // Both texts are compared exactly. "0" with one of six skybox types gives "normal", "1" gives
    // "high2" with a known or an empty type, and other resolutions, including "00" and "0 ", give
    // "high", as does "0" with a type outside the six.
    const struct {
        const char *mResolution;
        const char *mSkyboxType;
        const char *mQuality;
    } kCases[] = {
        {"0", "SKYBOX_V1", "normal"},
        {"0", "SKYBOX_V2", "normal"},
        {"0", "SKYBOX_V3", "normal"},
        {"0", "SKYBOX_V5", "normal"},
        {"0", "SKYBOX_V8", "normal"},
        {"0", "SKYBOX_V9", "normal"},
        {"0", "SKYBOX_V4", "high"},
        {"0", "SKYBOX_V6", "high"},
        {"0", "SKYBOX_V7", "high"},
        {"0", "SKYBOX_V10", "high"},
        {"0", "skybox_v1", "high"},
        {"0", "SKYBOX_V1 ", "high"},
        {"0", "", "high"},
        {"1", "SKYBOX_V1", "high2"},
        {"1", "", "high2"},
        {"2", "SKYBOX_V1", "high"},
        {"00", "SKYBOX_V1", "high"},
        {"0 ", "SKYBOX_V1", "high"},
        {"", "SKYBOX_V1", "high"},
        {"10", "SKYBOX_V1", "high"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(u8_of(SplitNodeProc::stitch_main_param(text_of(c.mResolution), text_of(c.mSkyboxType))),
                  c.mQuality)
            << "'" << c.mResolution << "' '" << c.mSkyboxType << "'";
}

TEST(FirstPng, FirstNameEndingInPng) {
    // A name counts when it ends in lower-case ".png" with something before it, so ".png" alone,
    // "x.PNG" and "png" do not. The result is a position starting at 0, or -1 when no name fits,
    // as for an empty list.
    const struct {
        std::vector<const char *> mNames;
        std::int64_t mFound;
    } kCases[] = {
        {{}, -1},
        {{"a.txt", "b.png", "c.png"}, 1},
        {{".png", "x.PNG"}, -1},
        {{"p.png"}, 0},
        {{"map.png.bak"}, -1},
        {{"", "png", "a.png"}, 2},
        {{"/scene/caches/depthmap/0.png"}, 0},
    };
    for (const auto &c : kCases) {
        Deque<String<char>> names;
        for (const char *name : c.mNames)
            names.add(text_of(name));
        EXPECT_EQ(SplitNodeProc::find_first_png(names), c.mFound) << c.mNames.size();
    }
    // Positions count from the oldest name, wherever the ring has put it.
    Deque<String<char>> names(2);
    // Four names go in and the two oldest are taken out again, which leaves "z.png" and "w.png".
    // The answer is 0 for "z.png", although it was the third name added.
    names.add(text_of("x.jpg"));
    names.add(text_of("y.jpg"));
    names.take();
    names.add(text_of("z.png"));
    names.take();
    names.add(text_of("w.png"));
    EXPECT_EQ(SplitNodeProc::find_first_png(names), 0);
}

} // namespace
