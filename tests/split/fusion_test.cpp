// The fusion process: the upload lists read and joined, the result check, the manifest and the
// project file byte for byte, the settings it takes, and the run's console lines in play order.
// Each case builds its scene in a fresh folder and runs the process as the host does.
#include "FusionProcess.hpp"
#include "fusion_testing.hpp"
#include "split_node_tables.hpp"
#include "split_testing.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace fusion_test;
using namespace split_test;
using QORAL::FusionNodeProc;
using ZANO::String;
using ZANO::StrongRef;

// The source paths as failures name them. is_check compares them with the place a check failed in,
// so moving either source means changing its path here.
inline const char *const kFusionSource = "QORAL_Split/FusionProcess.cpp";
inline const char *const kConsistencySource = "QORAL_Common/ConsistencyProc.cpp";

// Each part's node name with the list file that node reads, in part order: 2 comes before 2A, 2A
// before 2B, and 10 last. The order matters, because EachPartReadsItsOwnList builds its expected
// manifest by walking this table. The case differs between the two columns, as node 2A reads
// "part2a".
const std::pair<const char *, const char *> kPartFiles[] = {
    {"CON_mUploadPart1", "upload.part1.json"},   {"CON_mUploadPart2", "upload.part2.json"},
    {"CON_mUploadPart2A", "upload.part2a.json"}, {"CON_mUploadPart2B", "upload.part2b.json"},
    {"CON_mUploadPart3", "upload.part3.json"},   {"CON_mUploadPart4", "upload.part4.json"},
    {"CON_mUploadPart5", "upload.part5.json"},   {"CON_mUploadPart6", "upload.part6.json"},
    {"CON_mUploadPart7", "upload.part7.json"},   {"CON_mUploadPart8", "upload.part8.json"},
    {"CON_mUploadPart9", "upload.part9.json"},   {"CON_mUploadPart10", "upload.part10.json"}};

// Copies an upload list into plain pairs so that a whole list can be compared in one EXPECT_EQ and
// printed when it differs. Order and repeated names are kept, since both count in the manifest.
ENTRIES entries_of(const FusionNodeProc::UPLOAD_LIST &list) {
    ENTRIES ret;
    for (const FusionNodeProc::NDS_mUpload &entry : list)
        ret.emplace_back(u8_of(entry.mFile), entry.mClazz);
    return ret;
}

// Googletest builds a new fixture object for each test, so every test has its own scratch folder.
// Scene names therefore need to differ only inside one test: "missing", "traversal" and
// "malformed" are each used by two tests without meeting.
class Fusion : public ::testing::Test {
protected:
    // A scene folder with "caches/" and "results/", ending in '/'.
    std::string scene(const std::string &name) const {
        const std::string folder = mScratch.at(name) + "/";
        // Making a folder that already exists is not an error here, so a scene can be laid over
        // one already made.
        std::filesystem::create_directories(folder + "caches");
        std::filesystem::create_directories(folder + "results");
        return folder;
    }

    static void put(const std::string &path, const std::string &content) {
        // An ofstream does not create folders, so the parents come first. Names such as "p1/a.jpg"
        // rely on this.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps "\r\n" and lone control units as given, which the byte for byte
        // comparisons need. The stream is a temporary, so it is flushed and closed at the end of
        // this statement, before a process reads the file. An earlier file at the path is
        // replaced.
        std::ofstream(path, std::ios::binary) << content;
    }

    // A part list naming the files given, each made under "results/" unless told otherwise.
    static void put_list(const std::string &folder, const std::string &list, const ENTRIES &entries,
                         const bool &make_files = true) {
        // Builds the list by hand: {{"a.jpg", 1}} becomes {"upload":[{"file":"a.jpg","clazz":1}]}.
        // Names go in unescaped, so a name with a quote or a backslash needs its JSON written out
        // through put() instead.
        std::string text = "{\"upload\":[";
        for (std::size_t i = 0; i < entries.size(); i++) {
            text += (i == 0 ? "" : ",") + std::string("{\"file\":\"") + entries[i].first +
                    "\",\"clazz\":" + std::to_string(entries[i].second) + "}";
            // With make_files false the list names results that do not exist, which is how a test
            // brings about a missing file.
            if (make_files)
                put(folder + "results/" + entries[i].first, "result");
        }
        put(folder + "caches/" + list, text + "]}");
    }

    // The folder is passed as a user names it, without the separator at its end.
    static RUN run_fusion(const std::string &folder) {
        // Removes one separator, so "x/bare/" is passed as "x/bare". With the separator left on,
        // initialize would refuse the argument, because its last component would be empty. The
        // folder must not be an empty string, as back() needs a character.
        const std::string argument = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
        // The process is created, bound and executed inside the one callable, so a failure at any
        // of the three steps ends up in the same RUN as the console text before it.
        return run([&] {
            StrongRef<QORAL::Process> process = QORAL::create_FusionProcess();
            process.to().initialize(text_of(argument));
            process.to().execute();
        });
    }

    // Compares the lines that run_lines_of takes from the output, and shows the raw output when
    // they differ.
    static void expect_run_lines(const std::string &output, const std::vector<std::string> &expected) {
        EXPECT_EQ(run_lines_of(output), expected) << output;
    }

    const ScratchFolder mScratch;
};

// ---------------------------------------------------------------------------------------------
// Reading one upload list

TEST_F(Fusion, ReadsEachElementOfTheUploadArray) {
    // Each element yields one entry, whatever its kind: a number or null in the array still takes
    // a slot, with an empty name and -1. A clazz is taken from an integer or from a string that is
    // wholly a signed decimal, so "+5" gives 5, while 2.0, 1e2, "7 " and 12345678901234567890,
    // which is above the 64-bit maximum, give -1. A file that is a number or true keeps its text,
    // and null, objects and arrays give an empty name.
    const struct {
        const char *mName;
        const char *mList;
        ENTRIES mEntries;
    } kCases[] = {
        {"file_and_clazz",
         R"({"upload":[{"file":"a.jpg","clazz":2},{"file":"b.jpg"}]})",
         {{"a.jpg", 2}, {"b.jpg", -1}}},
        {"clazz_only", R"({"upload":[{"clazz":3}]})", {{"", 3}}},
        {"clazz_kinds",
         R"({"upload":[{"clazz":"7"},{"clazz":-4},{"clazz":"+5"},{"clazz":2.0},{"clazz":1e2},{"clazz":true},)"
         R"({"clazz":null},{"clazz":12345678901234567890},{"clazz":"7 "},{"clazz":[1]},{"clazz":{}}]})",
         {{"", 7},
          {"", -4},
          {"", 5},
          {"", -1},
          {"", -1},
          {"", -1},
          {"", -1},
          {"", -1},
          {"", -1},
          {"", -1},
          {"", -1}}},
        {"largest_clazz",
         R"({"upload":[{"clazz":9223372036854775807},{"clazz":-9223372036854775808}]})",
         {{"", 9223372036854775807LL}, {"", -9223372036854775807LL - 1}}},
        {"elements_of_other_kinds",
         R"({"upload":[1,"x",null,[]]})",
         {{"", -1}, {"", -1}, {"", -1}, {"", -1}}},
        {"file_kinds",
         R"({"upload":[{"file":12},{"file":true},{"file":null},{"file":{}},{"file":["a"]}]})",
         {{"12", -1}, {"true", -1}, {"", -1}, {"", -1}, {"", -1}}},
        {"escapes",
         R"({"upload":[{"file":"images\/a \"b\".jpg"},{"file":"caf\u00e9.png"}]})",
         {{"images/a \"b\".jpg", -1}, {"caf\xc3\xa9.png", -1}}},
        {"member_order", R"({"upload":[{"clazz":3,"file":"a.jpg","size":10}],"other":1})", {{"a.jpg", 3}}},
        {"first_of_two_members", R"({"upload":[{"file":"a","file":"b","clazz":1,"clazz":2}]})", {{"a", 1}}},
        {"empty_array", R"({"upload":[]})", {}},
        {"upload_object", R"({"upload":{"file":"a.jpg","clazz":1}})", {}},
        {"upload_string", R"({"upload":"a.jpg"})", {}},
        {"upload_null", R"({"upload":null})", {}},
        {"other_name", R"({"files":[{"file":"a.jpg"}]})", {}},
        {"capital_name", R"({"Upload":[{"file":"a.jpg"}]})", {}},
        {"root_array", R"([{"upload":[{"file":"a.jpg"}]}])", {}},
        {"root_number", "3", {}},
        {"byte_order_mark", "\xEF\xBB\xBF {\"upload\":[{\"file\":\"a\",\"clazz\":1}]} \r\n", {{"a", 1}}},
    };
    // One folder serves all cases, because each writes a list file named after itself.
    const std::string folder = scene("lists");
    for (const auto &c : kCases) {
        const std::string list = folder + "caches/" + c.mName + ".json";
        put(list, c.mList);
        FusionNodeProc::UPLOAD_LIST upload;
        // The output must be exactly "loading", so a value of the wrong kind is read as its
        // default without a failure and without a message.
        const RUN ran = run([&] { FusionNodeProc::read_upload_list(text_of(list), upload); });
        EXPECT_EQ(ran.mFailure, "") << c.mName;
        EXPECT_EQ(ran.mOutput, "loading\n") << c.mName;
        EXPECT_EQ(entries_of(upload), c.mEntries) << c.mName;
    }
}

// Absence is an ordinary state for a part, so it gives neither a failure nor an entry. A folder
// standing at the list's path counts as absent too.
TEST_F(Fusion, MissingListOrFolderReadsAsEmpty) {
    const std::string folder = scene("absent");
    // Makes a folder with the name of a list file. part1 is left out altogether, so the loop
    // covers both kinds of absence.
    std::filesystem::create_directories(folder + "caches/upload.part4.json");
    for (const char *const name : {"upload.part1.json", "upload.part4.json"}) {
        FusionNodeProc::UPLOAD_LIST upload;
        const RUN ran =
            run([&] { FusionNodeProc::read_upload_list(text_of(folder + "caches/" + name), upload); });
        EXPECT_EQ(ran.mFailure, "") << name;
        // The "loading" line belongs to a list that was found, so an absent one prints nothing at
        // all.
        EXPECT_EQ(ran.mOutput, "") << name;
        EXPECT_EQ(upload.length(), 0) << name;
    }
}

// Shows that text which is not one whole JSON document is refused, including an empty file, which
// is not the same as an absent one. The reader has already printed "loading" when the error line
// follows.
TEST_F(Fusion, MalformedListFailsInTheParser) {
    // Each with the line and column where reading stopped, which the ERROR line names.
    const struct {
        const char *mName;
        const char *mList;
        const char *mStop;
    } kCases[] = {{"empty", "", "line 1, column 1"},
                  {"blank", " \r\n\t", "line 2, column 2"},
                  {"text_after_root", R"({"upload":[]} x)", "line 1, column 15"},
                  {"two_roots", R"({"upload":[]}{})", "line 1, column 14"},
                  {"cut_short", R"({"upload":[{"file":"a.jpg")", "line 1, column 27"},
                  {"comma", R"({"upload":[{"file":"a.jpg"},]})", "line 1, column 29"}};
    const std::string folder = scene("malformed");
    for (const auto &c : kCases) {
        const std::string list = folder + "caches/" + c.mName + ".json";
        put(list, c.mList);
        FusionNodeProc::UPLOAD_LIST upload;
        const RUN ran = run([&] { FusionNodeProc::read_upload_list(text_of(list), upload); });
        EXPECT_EQ(ran.mOutput,
                  "loading\n" + list + " : not a valid JSON document, reading stopped at " + c.mStop + "\n")
            << c.mName;
        // Only the source of the failure is matched, not its expression, so the parser's checks
        // can differ from case to case.
        EXPECT_NE(ran.mFailure.find(" in dependencies/__ZANO__/zano_serialization.cpp ,"), std::string::npos)
            << c.mName << ": " << ran.mFailure;
        // Nothing is handed over from a broken list, even where an element before the error was
        // complete, as in "comma".
        EXPECT_EQ(upload.length(), 0) << c.mName;
    }
}

// Shows that a name that would lead out of "results/" is refused with the list and the name.
TEST_F(Fusion, NamesLeavingTheResultsFolderAreRefused) {
    // The refusal goes by the form of the name and happens while the list is read, so none of the
    // files named has to exist. Backslashes and drive letters are refused as well as "..", and so
    // is "a/..", which would only lead back to the results folder itself.
    const std::string folder = scene("traversal");
    const std::string list = folder + "caches/upload.part3.json";
    // The name as the list writes it, and as the refusal shows it.
    const std::pair<const char *, const char *> kNames[] = {{"../project.json", "../project.json"},
                                                            {"/etc/passwd", "/etc/passwd"},
                                                            {"C:/x.jpg", "C:/x.jpg"},
                                                            {"c:x.jpg", "c:x.jpg"},
                                                            {"a/../../b.jpg", "a/../../b.jpg"},
                                                            {"a/..", "a/.."},
                                                            {"..\\\\x.jpg", "..\\x.jpg"},
                                                            {"\\\\server\\\\x.jpg", "\\server\\x.jpg"},
                                                            {"images/../../x", "images/../../x"}};
    for (const auto &[written, shown] : kNames) {
        // The written form is put inside JSON, where a backslash must be doubled: the list holds
        // ..\\x.jpg and the message shows ..\x.jpg. A good entry stands before the bad one, so the
        // message has to name the element that was refused and not just the first.
        put(list, std::string(R"({"upload":[{"file":"ok.jpg","clazz":1},{"file":")") + written +
                      "\",\"clazz\":2}]}");
        FusionNodeProc::UPLOAD_LIST upload;
        const RUN ran = run([&] { FusionNodeProc::read_upload_list(text_of(list), upload); });
        EXPECT_EQ(ran.mOutput, "loading\n" + list + " : the name '" + shown + "' leaves its folder\n")
            << written;
        EXPECT_TRUE(is_check(ran.mFailure, "name_stays_inside", "check_input_name",
                             "dependencies/__ZANO__/zano_filesystem.cpp"))
            << ran.mFailure;
    }
    // Dots that are not a ".." component stay inside.
    put(list, R"({"upload":[{"file":"a..b/..c/d..","clazz":1},{"file":"./x/.hidden","clazz":2}]})");
    FusionNodeProc::UPLOAD_LIST upload;
    const RUN ran = run([&] { FusionNodeProc::read_upload_list(text_of(list), upload); });
    EXPECT_EQ(ran.mFailure, "");
    // The names come back exactly as written: "./x/.hidden" keeps its "./", so reading checks a
    // name but does not normalize it.
    EXPECT_EQ(entries_of(upload), (ENTRIES{{"a..b/..c/d..", 1}, {"./x/.hidden", 2}}));
}

// ---------------------------------------------------------------------------------------------
// The manifest

// The escapes are standard JSON: the apostrophe as itself, VT and the other control units without
// a short escape as \u00XX.
TEST_F(Fusion, ManifestLayout) {
    // The first two cases spell out every byte, including the comma that starts the following line
    // before its tabs. The later ones use manifest_text, whose names must be passed already
    // escaped, so the left table holds raw names and the right one their JSON form. UTF-8 units
    // above 0x7f pass unchanged, while 0x7f itself is escaped.
    const struct {
        const char *mName;
        ENTRIES mEntries;
        std::string mText;
    } kCases[] = {
        {"empty", {}, "{\r\n\t\"upload\":[\r\n\t]\r\n}"},
        {"two_entries",
         {{"a.jpg", 1}, {"b.jpg", 2}},
         "{\r\n\t\"upload\":[\r\n\t\t{\r\n\t\t\t\"file\":\"a.jpg\"\r\n,\t\t\t\"clazz\":1\r\n\t\t}"
         "\r\n,\t\t{\r\n\t\t\t\"file\":\"b.jpg\"\r\n,\t\t\t\"clazz\":2\r\n\t\t}\r\n\t]\r\n}"},
        {"escapes",
         {{"images/a.jpg", -1}, {"it's \"q\"\\", 0}, {"tab\tcr\rlf\nff\fbs\bvt\v", 7}},
         manifest_text({{"images\\/a.jpg", -1},
                        {"it's \\\"q\\\"\\\\", 0},
                        {"tab\\tcr\\rlf\\nff\\fbs\\bvt\\u000b", 7}})},
        {"utf8_and_controls",
         {{"caf\xc3\xa9\x01\x7f.png", -9223372036854775807LL - 1}},
         manifest_text({{"caf\xc3\xa9\\u0001\\u007f.png", -9223372036854775807LL - 1}})},
    };
    // The capacity test passes 21 as the exact size of an empty manifest, so this pins the number:
    // 1 brace, 2 line end, 1 tab, 8 for the quoted name, 1 colon, 1 bracket, 2 line end, 1 tab, 1
    // bracket, 2 line end and 1 brace.
    ASSERT_EQ(kCases[0].mText.size(), 21u);
    for (const auto &c : kCases) {
        const std::string folder = scene(c.mName);
        FusionNodeProc::UPLOAD_LIST upload;
        for (const auto &[file, clazz] : c.mEntries) {
            // insert() gives the index of a new entry and get() the entry itself, which is then
            // filled in place.
            FusionNodeProc::NDS_mUpload &entry = upload.get(upload.insert());
            entry.mFile = String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(file.c_str()));
            entry.mClazz = clazz;
        }
        // The capacity is far above the size of these texts, so only the layout is under test
        // here.
        const RUN ran = run([&] { FusionNodeProc::write_upload_json(text_of(folder), 268435456, upload); });
        EXPECT_EQ(ran.mFailure, "") << c.mName;
        EXPECT_EQ(ran.mOutput, "") << c.mName;
        EXPECT_EQ(read_text(folder + "results/upload.json"), c.mText) << c.mName;
    }
}

// The list stays empty, so the text always needs 21 units. A capacity of 10 and one of 20 both
// fall short but are caught by different checks, and zero or less is refused before any text is
// made. In each case the old file must survive, so the file must not be truncated before the whole
// text has been built.
TEST_F(Fusion, ManifestThatDoesNotFitFailsAndLeavesTheOldFile) {
    const std::string folder = scene("capacity");
    put(folder + "results/upload.json", "old");
    FusionNodeProc::UPLOAD_LIST upload;
    const struct {
        std::int64_t mCapacity;
        const char *mExpression;
    } kCases[] = {{10, "mWrite < mStream.size ()"},
                  {20, "rax.length () + 2 < rax.size ()"},
                  {0, "capacity > 0"},
                  {-1, "capacity > 0"}};
    for (const auto &c : kCases) {
        const RUN ran = run([&] { FusionNodeProc::write_upload_json(text_of(folder), c.mCapacity, upload); });
        EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", "dependencies/__ZANO__/zano_stream.hpp"))
            << ran.mFailure;
        EXPECT_EQ(read_text(folder + "results/upload.json"), "old") << c.mCapacity;
    }
    // Exactly the text's size is enough.
    const RUN ran = run([&] { FusionNodeProc::write_upload_json(text_of(folder), 21, upload); });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({}));
}

// A name as the manifest writes it.
std::string json_escaped(const std::string &name) {
    std::string ret;
    for (const char c : name) {
        // A plain char may be signed, and then a UTF-8 byte such as 0xc3 would be negative, would
        // pass the test for being below 0x20 and would index before the start of kHex. As an
        // unsigned char it is 195 and is copied as it is.
        const unsigned char unit = static_cast<unsigned char>(c);
        const char *const two = c == '"'    ? "\\\""
                                : c == '\\' ? "\\\\"
                                : c == '/'  ? "\\/"
                                : c == '\t' ? "\\t"
                                : c == '\b' ? "\\b"
                                : c == '\r' ? "\\r"
                                : c == '\n' ? "\\n"
                                : c == '\f' ? "\\f"
                                            : nullptr;
        if (two != nullptr) {
            ret += two;
        } else if (unit < 0x20 || unit == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            ret += std::string("\\u00") + kHex[unit >> 4] + kHex[unit & 15];
        } else {
            ret += c;
        }
    }
    return ret;
}

// Shows that a long list, whose text is sized from its entries before it is written, is the same
// text entry for entry, whatever its names hold and however long they are, and that a capacity
// one unit short of it still fails and leaves the old manifest.
TEST_F(Fusion, LongManifestIsWholeAndStillBoundByTheCapacity) {
    const std::string folder = scene("long");
    FusionNodeProc::UPLOAD_LIST upload;
    ENTRIES escaped;
    // Covers a plain path, quotes and backslashes, short escapes, units escaped by number beside
    // UTF-8, a long name and a single letter. The blank after \x7f is needed: "caf" is made of hex
    // digits, and without the blank they would be read as part of the escape.
    const std::string pieces[] = {"d000/f000000.bin",     "it's \"q\"\\",        "tab\tcr\rlf\nff\fbs\b",
                                  "\x01\x7f caf\xc3\xa9", std::string(300, 'n'), "a"};
    for (int i = 0; i < 240; i++) {
        // The cycles of 6, 7 and 5 share no factor, so they meet in every combination within 210
        // entries, and 240 covers that. Entry 7 takes the second piece, then "7", then seven
        // slashes. Entry 238 ends in 238 slashes, which double in length once escaped, so a size
        // estimate that ignored escapes would be well short.
        const std::string name = pieces[i % 6] + std::to_string(i) + (i % 7 == 0 ? std::string(i, '/') : "");
        // The two extremes have the longest decimal texts, 20 and 19 characters. The other values
        // run from -98 at entry 2 to 139 at entry 239, which mixes signs and lengths.
        const std::int64_t clazz =
            i % 5 == 0 ? -9223372036854775807LL - 1 : (i % 5 == 1 ? 9223372036854775807LL : i - 100);
        FusionNodeProc::NDS_mUpload &entry = upload.get(upload.insert());
        entry.mFile = String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(name.c_str()));
        entry.mClazz = clazz;
        // The expected entries are escaped here because manifest_text writes the names it is given
        // unchanged.
        escaped.emplace_back(json_escaped(name), clazz);
    }
    const std::string text = manifest_text(escaped);
    const RUN ran = run([&] { FusionNodeProc::write_upload_json(text_of(folder), 268435456, upload); });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(folder + "results/upload.json"), text);

    put(folder + "results/upload.json", "old");
    // The size is counted in bytes, the same unit as the writer's capacity. One less must fail and
    // exactly this must pass, so the limit can be off in neither direction.
    const std::int64_t size = std::int64_t(text.size());
    const RUN short_of_it =
        run([&] { FusionNodeProc::write_upload_json(text_of(folder), size - 1, upload); });
    EXPECT_TRUE(is_check(short_of_it.mFailure, "rax.length () + 2 < rax.size ()", "",
                         "dependencies/__ZANO__/zano_stream.hpp"))
        << short_of_it.mFailure;
    EXPECT_EQ(read_text(folder + "results/upload.json"), "old");
    // The same list is written a second time after the failed attempt, which shows that the
    // failure left the entries intact.
    const RUN exact = run([&] { FusionNodeProc::write_upload_json(text_of(folder), size, upload); });
    EXPECT_EQ(exact.mFailure, "");
    EXPECT_EQ(read_text(folder + "results/upload.json"), text);
}

// ---------------------------------------------------------------------------------------------
// The result check

TEST_F(Fusion, CheckPassesWhenEveryListedFileExists) {
    // The names include a subfolder, a repeat and UTF-8 text. A repeated name is not an error, and
    // passing prints nothing.
    const std::string folder = scene("present");
    put(folder + "results/a.jpg", "a");
    put(folder + "results/images/b.jpg", "b");
    put(folder + "results/caf\xc3\xa9.png", "c");
    FusionNodeProc::UPLOAD_LIST upload;
    for (const char *const file : {"a.jpg", "images/b.jpg", "a.jpg", "caf\xc3\xa9.png"})
        upload.get(upload.insert()).mFile = String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(file));
    const RUN ran = run([&] { FusionNodeProc::check_upload_files(text_of(folder), upload); });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(ran.mOutput, "");
}

// Shows that the first missing entry in list order is reported, and nothing after it is checked.
TEST_F(Fusion, CheckStopsAtTheFirstMissingFile) {
    // An entry must name a file: a folder with that name counts as missing, and so does the empty
    // name, which leads to "results/" itself. The last case needs a file system that tells upper
    // case from lower, since "a.jpg" exists and "A.jpg" must not be found.
    const std::string folder = scene("missing");
    put(folder + "results/a.jpg", "a");
    std::filesystem::create_directories(folder + "results/folder.jpg");
    const struct {
        const char *mName;
        std::vector<const char *> mFiles;
        std::string mMissing;
    } kCases[] = {{"second_of_three", {"a.jpg", "b.jpg", "c.jpg"}, "results/b.jpg"},
                  {"a_folder", {"folder.jpg"}, "results/folder.jpg"},
                  {"empty_name", {"a.jpg", ""}, "results/"},
                  {"after_repeats", {"a.jpg", "a.jpg", "b.jpg", "a.jpg", "b.jpg"}, "results/b.jpg"},
                  {"case_differs", {"A.jpg"}, "results/A.jpg"}};
    for (const auto &c : kCases) {
        FusionNodeProc::UPLOAD_LIST upload;
        for (const char *const file : c.mFiles)
            upload.get(upload.insert()).mFile =
                String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(file));
        const RUN ran = run([&] { FusionNodeProc::check_upload_files(text_of(folder), upload); });
        // The message opens with a line end, so it stands apart from whatever the run printed
        // before it. In a whole run this appears as a blank line above the message.
        EXPECT_EQ(ran.mOutput, "\nmissing file : " + folder + c.mMissing + "\n") << c.mName;
        EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistencySource))
            << ran.mFailure;
    }
}

// Shows that in a list of many names, most of them repeated, every distinct one is tested and the
// first missing one in list order is the one reported.
TEST_F(Fusion, CheckTestsEveryDistinctNameOfALongList) {
    const std::string folder = scene("many");
    FusionNodeProc::UPLOAD_LIST upload;
    for (int i = 0; i < 3000; i++) {
        // There are 700 distinct names in 3000 entries. Since 10 divides 700, entry i and entry i
        // + 700 get the same folder as well as the same number: entries 5 and 705 are both
        // d5/f5.bin. The files are made only during the first 700 rounds.
        const std::string name = "d" + std::to_string(i % 10) + "/f" + std::to_string(i % 700) + ".bin";
        if (i < 700)
            put(folder + "results/" + name, "r");
        upload.get(upload.insert()).mFile =
            String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>(name.c_str()));
    }
    const RUN present = run([&] { FusionNodeProc::check_upload_files(text_of(folder), upload); });
    EXPECT_EQ(present.mFailure, "");
    EXPECT_EQ(present.mOutput, "");
    // The file of entry 5, named again every 700 entries, goes: it is reported, not the missing
    // name at the end.
    upload.get(upload.insert()).mFile =
        String<ZANO::STRU8>(reinterpret_cast<const ZANO::STRU8 *>("d3/f5.bin"));
    // The same list passed a moment ago, so the second call must look at the disk again and not
    // rely on what the first call found.
    std::filesystem::remove(folder + "results/d5/f5.bin");
    const RUN missing = run([&] { FusionNodeProc::check_upload_files(text_of(folder), upload); });
    EXPECT_EQ(missing.mOutput, "\nmissing file : " + folder + "results/d5/f5.bin\n");
    EXPECT_TRUE(is_check(missing.mFailure, "false", "check_file_existance", kConsistencySource))
        << missing.mFailure;
}

// ---------------------------------------------------------------------------------------------
// Whole runs

// Shows a run from the first console line to the last, the lists joined in part order whatever
// order they play in, and both files written.
TEST_F(Fusion, RunJoinsTheListsAndWritesBothFiles) {
    // Only four of the parts have a list, and the others add nothing. "p1/a.jpg" stands in parts 1
    // and 3 with different clazz values, and both entries must reach the manifest: joining does
    // not merge repeats.
    const std::string folder = scene("scene");
    put_list(folder, "upload.part1.json", {{"p1/a.jpg", 1}, {"p1/b.jpg", 1}});
    put_list(folder, "upload.part2b.json", {{"p2b.obj", 3}});
    put_list(folder, "upload.part3.json", {{"p1/a.jpg", 5}, {"p3.json", -1}});
    put_list(folder, "upload.part10.json", {{"last.png", 9}});
    put(folder + "project.json", project_text(split_project()));
    const RUN ran = run_fusion(folder);
    EXPECT_EQ(ran.mFailure, "");
    expect_run_lines(ran.mOutput, run_lines("scene", folder,
                                            {"CON_mUploadPart1", "CON_mUploadPart2B", "CON_mUploadPart3",
                                             "CON_mUploadPart10"}));
    // The names are given with "\/" because the manifest escapes each slash.
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({{"p1\\/a.jpg", 1},
                                                                        {"p1\\/b.jpg", 1},
                                                                        {"p2b.obj", 3},
                                                                        {"p1\\/a.jpg", 5},
                                                                        {"p3.json", -1},
                                                                        {"last.png", 9}}));
    EXPECT_EQ(read_text(folder + "project.json"), project_text(fused(split_project())));
}

// The part nodes, the join and the project file: every list in the slot of its own part.
TEST_F(Fusion, EachPartReadsItsOwnList) {
    const std::string folder = scene("parts");
    ENTRIES expected;
    std::vector<std::string> present;
    for (const auto &[part, list] : kPartFiles) {
        // The clazz is the number of parts handled so far, 0 for the first and 11 for the last. It
        // is read before the expected entry is added, so the list and the expectation agree, and a
        // list read into the wrong slot would show both by name and by number.
        put_list(folder, list, {{std::string(list) + ".bin", std::int64_t(expected.size())}});
        expected.emplace_back(std::string(list) + ".bin", std::int64_t(expected.size()));
        present.push_back(part);
    }
    const RUN ran = run_fusion(folder);
    EXPECT_EQ(ran.mFailure, "");
    expect_run_lines(ran.mOutput, run_lines("parts", folder, present));
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text(expected));
}

// Shows that a scene without any list or project file still ends, with an empty manifest and a
// project file written from nothing.
TEST_F(Fusion, RunWithoutListsWritesAnEmptyManifest) {
    const std::string folder = scene("bare");
    const RUN ran = run_fusion(folder);
    EXPECT_EQ(ran.mFailure, "");
    expect_run_lines(ran.mOutput, run_lines("bare", folder, {}));
    EXPECT_EQ(read_text(folder + "results/upload.json"), "{\r\n\t\"upload\":[\r\n\t]\r\n}");
    // An untouched PROJECT stands for a project file that was not there, so fused() gives the
    // values that a run without any input must write.
    PROJECT none;
    EXPECT_EQ(read_text(folder + "project.json"), project_text(fused(none)));
    // The split's file from nothing is 249 bytes: its protocol text is the difference.
    EXPECT_EQ(read_text(folder + "project.json").size(), 238u);
}

// Shows that every node of the fusion's graph, the root's declarations included, declares what
// its node table lists, in its order.
TEST_F(Fusion, DeclaresWhatItsNodeTableLists) {
    const std::string folder = scene("declared");
    // The process is held outside the callable because its syntax tree is read after the run has
    // ended.
    StrongRef<QORAL::Process> process = QORAL::create_FusionProcess();
    const DeclarationLog log;
    const RUN ran = run([&] {
        process.to().initialize(text_of(folder.substr(0, folder.size() - 1)));
        process.to().execute();
    });
    // A run that failed part way has not declared its whole graph, so the comparison of rows below
    // would only add noise. The test ends here instead.
    ASSERT_EQ(ran.mFailure, "") << ran.mOutput;
    // The cast reaches the implementation's own members. It holds only while create_FusionProcess
    // makes an object of exactly this type.
    const auto &fusion = static_cast<const QORAL::FusionProcess::Private::Implement &>(process.to());
    expect_rows(log.rows_of(fusion.mSyntaxTree), fusion_node_table());
}

// Shows that a missing result file stops the run before the settings, the manifest and the
// project file, and leaves an earlier manifest as it was.
TEST_F(Fusion, MissingResultFileStopsTheRunBeforeAnythingIsWritten) {
    const std::string folder = scene("missing");
    put_list(folder, "upload.part1.json", {{"a.jpg", 1}});
    // Both files of the second list are left out, so the report has to pick the first of the two.
    // The file of part 1 exists and must not be blamed.
    put_list(folder, "upload.part2.json", {{"gone.jpg", 2}, {"gone_too.jpg", 2}}, false);
    put(folder + "results/upload.json", "earlier");
    put(folder + "project.json", project_text(split_project()));
    const RUN ran = run_fusion(folder);
    EXPECT_TRUE(is_check(ran.mFailure, "false", "check_file_existance", kConsistencySource)) << ran.mFailure;
    const std::vector<std::string> lines = lines_of(ran.mOutput);
    // The lines below are counted from the end, so this must stop the test when there are fewer
    // than three.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "ACT_mCheckUploadFile");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "missing file : " + folder + "results/gone.jpg");
    EXPECT_EQ(read_text(folder + "results/upload.json"), "earlier");
    // The project file still holds the split's text, so the run did not get as far as marking the
    // scene as done.
    EXPECT_EQ(read_text(folder + "project.json"), project_text(split_project()));
}

// The list the first part to play reads: where every list is hidden, the run stops at it.
std::string first_played_list() {
    for (const std::string &node : engine_play_order())
        for (const auto &[part, list] : kPartFiles)
            if (node == part)
                return list;
    return "";
}

// Shows that upload lists the system hides are not missing ones: behind a link loop, or in a
// "caches/" the user cannot search (the superuser searches every folder, so there the run is
// nobody's), the first part to play names its list with the system's reason and the run stops
// there, before the check, the manifest and the project file: the scene is not closed with its
// entries gone.
TEST_F(Fusion, HiddenListStopsTheRunBeforeAnythingIsWritten) {
    const std::string looped = scene("looped");
    // remove() deletes only an empty folder, so the link has to be made before any list is put
    // there.
    std::filesystem::remove(looped + "caches");
    // The target is relative to the folder that holds the link, so "caches" points to itself and
    // every path through it ends in a loop.
    std::filesystem::create_symlink("caches", looped + "caches");
    const std::string closed = scene("closed");
    put_list(closed, "upload.part1.json", {{"a.jpg", 1}});
    // The list is written first, because nothing could be put into the folder once its permissions
    // are gone. The folder itself still exists, so this is a refusal and not an absence.
    std::filesystem::permissions(closed + "caches", std::filesystem::perms::none);
    // Another user can reach the scenes only if the scratch folder above them lets others search
    // it. Otherwise that folder would be the one refusing.
    std::filesystem::permissions(mScratch.path(), std::filesystem::perms(0755));
    const struct {
        std::string mFolder;
        const char *mReason;
    } kCases[] = {{looped, "Too many levels of symbolic links"}, {closed, "Permission denied"}};
    const std::string list = first_played_list();
    for (const auto &c : kCases) {
        put(c.mFolder + "results/upload.json", "earlier");
        put(c.mFolder + "project.json", project_text(split_project()));
        // The verdict comes back as an exit code, so the conditions are folded into 0 or 1 inside
        // the callable and the expectation is made outside it. The earlier manifest and the
        // project file are put in place beforehand, with the rights of the test itself.
        const int stopped = zano_test::exit_code_bound_by_permissions([&] {
            const RUN ran = run_fusion(c.mFolder);
            const bool named = last_line(ran.mOutput) == c.mFolder + "caches/" + list + " : " + c.mReason &&
                               ran.mOutput.find("ACT_mCheckUploadFile") == std::string::npos;
            return named && is_check(ran.mFailure, "found_or_absent", "check_absent",
                                     "dependencies/__ZANO__/zano_filesystem_posix.cpp")
                       ? 0
                       : 1;
        });
        EXPECT_EQ(stopped, 0) << c.mFolder;
        EXPECT_EQ(read_text(c.mFolder + "results/upload.json"), "earlier");
        EXPECT_EQ(read_text(c.mFolder + "project.json"), project_text(split_project()));
    }
    // Gives the owner access again. Without it an ordinary user could not delete the list inside,
    // and the scratch folder could not be cleared.
    std::filesystem::permissions(closed + "caches", std::filesystem::perms::owner_all);
}

// Shows that the manifest writer makes no folder: without "results/" an empty list passes the
// check and the save fails, naming the file and the system's reason, before the project file.
TEST_F(Fusion, ManifestNeedsTheResultsFolder) {
    // Does not use scene(), which would make "results/". The lists are absent as well, so every
    // part reads as empty and the run gets as far as the manifest.
    const std::string folder = mScratch.at("no_results") + "/";
    std::filesystem::create_directories(folder);
    const RUN ran = run_fusion(folder);
    EXPECT_TRUE(
        is_check(ran.mFailure, "me != nullptr", "", "dependencies/__ZANO__/zano_filesystem_posix.cpp"))
        << ran.mFailure;
    const std::vector<std::string> lines = lines_of(ran.mOutput);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ACT_mWebUploadJson");
    EXPECT_EQ(lines.back(), folder + "results/upload.json : No such file or directory");
    // Neither the folder nor the project file may appear: the failed save must not create its own
    // folder, and the project file comes only after a manifest that was written.
    EXPECT_FALSE(std::filesystem::exists(folder + "results"));
    EXPECT_FALSE(std::filesystem::exists(folder + "project.json"));
}

// Shows that a list that is not JSON stops the run where it is read: nothing is checked or written.
TEST_F(Fusion, MalformedListStopsTheRun) {
    const std::string folder = scene("malformed");
    // One good list stands beside the broken one, so the run has an entry it could have written,
    // and still must write nothing.
    put_list(folder, "upload.part1.json", {{"a.jpg", 1}});
    put(folder + "caches/upload.part4.json", "");
    put(folder + "project.json", project_text(split_project()));
    const RUN ran = run_fusion(folder);
    EXPECT_NE(ran.mFailure, "");
    EXPECT_EQ(ran.mOutput.find("ACT_mCheckUploadFile"), std::string::npos);
    const std::string error =
        folder +
        "caches/upload.part4.json : not a valid JSON document, reading stopped at line 1, column 1\n";
    // Keeps the subtraction below from wrapping around: with a shorter output, substr would throw
    // for a position past the end.
    ASSERT_GE(ran.mOutput.size(), error.size());
    EXPECT_EQ(ran.mOutput.substr(ran.mOutput.size() - error.size()), error);
    // The line just before the error is "loading", so the failure came while the list was being
    // read and not in a later node.
    EXPECT_EQ(last_line(ran.mOutput.substr(0, ran.mOutput.size() - error.size())), "loading");
    EXPECT_FALSE(std::filesystem::exists(folder + "results/upload.json"));
    EXPECT_EQ(read_text(folder + "project.json"), project_text(split_project()));
}

// Shows that a name leading out of "results/" stops the run like a missing file, before anything
// is written, even when the file it names exists.
TEST_F(Fusion, TraversalNameStopsTheRun) {
    const std::string folder = scene("traversal");
    // This is the file that "../project.json" leads to from "results/". Because it exists, the
    // check for missing files would let the name pass, and only the refusal during reading stops
    // the run.
    put(folder + "project.json", project_text(split_project()));
    put(folder + "caches/upload.part2a.json", R"({"upload":[{"file":"../project.json","clazz":1}]})");
    const RUN ran = run_fusion(folder);
    EXPECT_TRUE(is_check(ran.mFailure, "name_stays_inside", "check_input_name",
                         "dependencies/__ZANO__/zano_filesystem.cpp"));
    EXPECT_NE(ran.mOutput.find(folder +
                               "caches/upload.part2a.json : the name '../project.json' leaves its folder\n"),
              std::string::npos)
        << ran.mOutput;
    EXPECT_EQ(ran.mOutput.find("ACT_mCheckUploadFile"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "results/upload.json"));
    EXPECT_EQ(read_text(folder + "project.json"), project_text(split_project()));
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(Fusion, WriterCapacityComesFromTheFusionSettings) {
    // Wraps one section in the root element of a settings file, so that the cases differ only in
    // the section.
    const auto setting = [](const std::string &section) {
        return "<?xml version=\"1.0\"?>\n<_Vexlo>" + section + "</_Vexlo>\n";
    };
    const struct {
        const char *mName;
        std::string mSetting;
        // The check that must fail, or nullptr where the run must succeed. Every scene is empty
        // and its manifest needs 21 units, so a value taken as 10 shows up as a failure. This is
        // what gives the nullptr cases their meaning: "0x10" read as 16, or "10 " read as 10,
        // would fail too, so their success shows that the value was passed over. The "signed" case
        // shows that the attribute's name does not matter.
        const char *mExpression;
    } kCases[] = {
        {"plain", setting(R"(<FusionProcess><mFileWriterBufferSize value="1048576"/></FusionProcess>)"),
         nullptr},
        {"too_small", setting(R"(<FusionProcess><mFileWriterBufferSize value="10"/></FusionProcess>)"),
         "mWrite < mStream.size ()"},
        {"signed", setting(R"(<FusionProcess><mFileWriterBufferSize v="+10"/></FusionProcess>)"),
         "mWrite < mStream.size ()"},
        {"zero", setting(R"(<FusionProcess><mFileWriterBufferSize value="0"/></FusionProcess>)"),
         "capacity > 0"},
        {"hexadecimal", setting(R"(<FusionProcess><mFileWriterBufferSize value="0x10"/></FusionProcess>)"),
         nullptr},
        {"trailing_blank", setting(R"(<FusionProcess><mFileWriterBufferSize value="10 "/></FusionProcess>)"),
         nullptr},
        {"two_attributes",
         setting(R"(<FusionProcess><mFileWriterBufferSize a="10" b="10"/></FusionProcess>)"), nullptr},
        {"split_only", setting(R"(<SplitProcess><mFileWriterBufferSize value="10"/></SplitProcess>)"),
         nullptr},
    };
    for (const auto &c : kCases) {
        const std::string folder = scene(c.mName);
        put(folder + "setting.xml", c.mSetting);
        const RUN ran = run_fusion(folder);
        if (c.mExpression == nullptr) {
            EXPECT_EQ(ran.mFailure, "") << c.mName;
            EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({})) << c.mName;
        } else {
            EXPECT_TRUE(is_check(ran.mFailure, c.mExpression, "", "dependencies/__ZANO__/zano_stream.hpp"))
                << c.mName << ": " << ran.mFailure;
            // The capacity is applied first to the manifest, so a value that is too small stops
            // the run before either file exists.
            EXPECT_FALSE(std::filesystem::exists(folder + "results/upload.json")) << c.mName;
            EXPECT_FALSE(std::filesystem::exists(folder + "project.json")) << c.mName;
        }
    }
}

// Shows the one failure after the manifest: a project text that does not fit fails in its writer,
// with the manifest written and the project file as it was.
TEST_F(Fusion, ProjectFileThatDoesNotFitLeavesTheOldOne) {
    const std::string folder = scene("project_capacity");
    // The value lies between the two texts: an empty manifest needs 21 units, and even a project
    // file written from nothing takes 238 bytes. The same setting therefore lets the first through
    // and stops the second.
    put(folder + "setting.xml",
        R"(<_Vexlo><FusionProcess><mFileWriterBufferSize value="100"/></FusionProcess></_Vexlo>)");
    put(folder + "project.json", project_text(split_project()));
    const RUN ran = run_fusion(folder);
    EXPECT_NE(ran.mFailure, "");
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({}));
    EXPECT_EQ(read_text(folder + "project.json"), project_text(split_project()));
}

// ---------------------------------------------------------------------------------------------
// The project file

TEST_F(Fusion, ProjectFileIsRewrittenAsDone) {
    // Members are held as the text that goes into the file. The number 3 and the quoted
    // "1700000000" both end up as their digits, true as its word, and null leaves the default. The
    // uuid is held in its escaped form, with "\/" for the slash and the apostrophe as itself.
    PROJECT numbers = fused(PROJECT());
    numbers.mSceneNum = "3";
    numbers.mCreateTime = "1700000000";
    numbers.mProtocol = "true";
    PROJECT moved = fused(PROJECT());
    moved.mUuid = "a\\/b'c";
    // Cases expecting fused(PROJECT()) hold nothing that can be used: a fraction or an exponent is
    // not taken as a number, the state's members count only inside a "state" object, and an array
    // at the root is not searched. In "unknown_members_dropped" the uuid is all that survives, and
    // the old done and progress values give way to those of a finished scene.
    const struct {
        const char *mName;
        std::string mFile;
        PROJECT mWritten;
    } kCases[] = {
        {"split_file", project_text(split_project()), fused(split_project())},
        {"numbers_as_text", R"({"sceneNum":3,"create_time":"1700000000","protocol":true,"version":null})",
         numbers},
        {"fraction_and_exponent", R"({"create_time":1.7e9,"state":{"expect_time":2.5}})", fused(PROJECT())},
        {"state_members_at_the_root", R"({"expect_time":60,"expect_time_s":"00:01:00","state":3})",
         fused(PROJECT())},
        {"unknown_members_dropped",
         R"({"description":"d","category":"c","extra":[1],"uuid":"a\/b'c","state":{"done":false,"progress":0.5}})",
         moved},
        {"root_array", R"([{"uuid":"x"}])", fused(PROJECT())},
    };
    for (const auto &c : kCases) {
        const std::string folder = scene(c.mName);
        put(folder + "project.json", c.mFile);
        const RUN ran = run_fusion(folder);
        EXPECT_EQ(ran.mFailure, "") << c.mName;
        EXPECT_EQ(read_text(folder + "project.json"), project_text(c.mWritten)) << c.mName;
    }
}

// Shows that a project file that is not JSON fails in the parser after the manifest is written,
// and stays as it was.
TEST_F(Fusion, MalformedProjectFileFailsAndStays) {
    // The first text stops at column 1. In the second the object fills columns 1 to 12 and a blank
    // follows, so the stray word begins at column 14.
    for (const char *const text : {"", "{\"uuid\":\"x\"} tail"}) {
        const std::string folder = scene(*text == 0 ? "empty" : "tail");
        put(folder + "project.json", text);
        const RUN ran = run_fusion(folder);
        EXPECT_NE(ran.mFailure, "") << text;
        const std::string error =
            folder + "project.json : not a valid JSON document, reading stopped at line 1, column " +
            (*text == 0 ? "1" : "14") + "\n";
        // Guards the subtraction below in the same way as for the upload lists.
        ASSERT_GE(ran.mOutput.size(), error.size()) << text;
        EXPECT_EQ(ran.mOutput.substr(ran.mOutput.size() - error.size()), error) << text;
        // The project file prints no "loading" line of its own, so the node's name is the last
        // thing before the error.
        EXPECT_EQ(last_line(ran.mOutput.substr(0, ran.mOutput.size() - error.size())), "CON_mProject")
            << text;
        EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({})) << text;
        EXPECT_EQ(read_text(folder + "project.json"), text);
    }
}

// ---------------------------------------------------------------------------------------------
// The process object

TEST_F(Fusion, FolderArgumentWithoutANameIsRefusedBeforeTheGraph) {
    const std::string folder = scene("named");
    StrongRef<QORAL::Process> process = QORAL::create_FusionProcess();
    // All three arguments have an empty last component: the scene folder still ends in its
    // separator, the second is empty, and the third is only a separator. One process object takes
    // them all, so each refusal also has to leave it fit for the next call.
    for (const std::string &bad : {folder, std::string(), std::string("/")}) {
        const RUN ran = run([&] { process.to().initialize(text_of(bad)); });
        EXPECT_TRUE(is_check(ran.mFailure, "!mWorkingName.empty ()", "initialize", kFusionSource))
            << ran.mFailure;
        EXPECT_EQ(ran.mOutput, "");
    }
    auto &fusion = static_cast<QORAL::FusionProcess::Private::Implement &>(process.to());
    EXPECT_TRUE(fusion.mWorkingPath.empty());
    // Only the root is in the tree, so a refused argument adds no nodes. Had it added some, the
    // proper call below would build on a graph already begun.
    EXPECT_EQ(fusion.mSyntaxTree.node_count(), 1);
    // A proper folder afterwards still runs.
    const RUN ran = run([&] {
        process.to().initialize(text_of(folder.substr(0, folder.size() - 1)));
        process.to().execute();
    });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(std_of(fusion.mWorkingName), "named");
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({}));
}

// Creating the process does not bind a folder. The run gets as far as its opening lines, with the
// name and the path both empty in the last one, and fails when the working path is first needed.
TEST_F(Fusion, ExecuteWithoutInitializeFailsAtTheWorkingPath) {
    StrongRef<QORAL::Process> process = QORAL::create_FusionProcess();
    const RUN ran = run([&] { process.to().execute(); });
    EXPECT_TRUE(is_check(ran.mFailure, "mTree[ix].mLater.exist ()", "later",
                         "dependencies/__ZANO__/zano_functional.hpp"))
        << ran.mFailure;
    const std::vector<std::string> lines = lines_of(ran.mOutput);
    ASSERT_EQ(lines.size(), 4u) << ran.mOutput;
    EXPECT_EQ(lines[1], "FusionProcess<FUSION_V1>:");
    EXPECT_EQ(lines[3], "in  ()");
}

// Shows that the last of two initialize calls names the folder the run reads and writes.
TEST_F(Fusion, SecondInitializeRebindsTheFolder) {
    const std::string first = scene("first");
    const std::string second = scene("second");
    put_list(first, "upload.part1.json", {{"first.jpg", 1}});
    put_list(second, "upload.part1.json", {{"second.jpg", 2}});
    StrongRef<QORAL::Process> process = QORAL::create_FusionProcess();
    const RUN ran = run([&] {
        process.to().initialize(text_of(first.substr(0, first.size() - 1)));
        process.to().initialize(text_of(second.substr(0, second.size() - 1)));
        process.to().execute();
    });
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_EQ(read_text(second + "results/upload.json"), manifest_text({{"second.jpg", 2}}));
    // The first folder has a list of its own and still gets neither file, so its binding is
    // replaced entirely and not run as well.
    EXPECT_FALSE(std::filesystem::exists(first + "results/upload.json"));
    EXPECT_FALSE(std::filesystem::exists(first + "project.json"));
}

// Shows that a relative folder beginning with "." is resolved against the current folder, and the
// name is the argument's last component as passed.
TEST_F(Fusion, DotFolderIsResolvedAgainstTheCurrentFolder) {
    const std::string folder = scene("dotted");
    // The current folder belongs to the whole test program. It is saved here and restored straight
    // after the run, before any expectation, so that tests that follow do not start from the
    // scratch folder. run() hands a failure back as a value, so the restore is still reached.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(mScratch.path());
    // The path goes through the folder, back out and in again. The console must show it resolved
    // to the plain scene folder, ending in a separator, with "dotted" as the name.
    const RUN ran = run_fusion("./dotted/../dotted");
    std::filesystem::current_path(saved);
    EXPECT_EQ(ran.mFailure, "");
    EXPECT_NE(ran.mOutput.find("in dotted (" + folder + ")\n"), std::string::npos) << ran.mOutput;
    EXPECT_EQ(read_text(folder + "results/upload.json"), manifest_text({}));
}

} // namespace
