// Reading and writing a 20 MB JSON document shaped like a capture description (nested objects,
// arrays of records, numbers and strings) against RapidJSON and nlohmann::json. Throughput is
// in bytes of JSON text: "bytes_per_second" of each benchmark.
//
// Parsing: every parser builds its whole document from the same text. Writing: ours writes the
// records the way the system writes its task files (text writer, layout repeater, string
// writer, number texts); RapidJSON writes the same records through its pretty writer, and from
// its parsed document; nlohmann::json dumps its parsed document.

#include "zano_serialization.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using ZANO::ScopedGuard;
using ZANO::String;
using ZANO::STRU8;
using ZANO::TextRepeater;
using ZANO::TextWriter;
using ZANO::operator""_u8;

// Builds one fixed capture in memory, turns it into JSON text once, and times parsing, field
// reading and writing in up to three libraries. The records go from capture() through OurWriter
// into document(), whose text feeds the parsing benchmarks and the parsed documents that are
// written back. number_texts() and string_values() draw narrower inputs from the same capture.
// These four inputs are function-local statics, built on the first call and then shared unchanged.
// OurWriter, write_records() and number_texts() walk the records by hand, so a change to the
// record layout has to be carried through all three.
struct IMU_SAMPLE {
    std::int64_t mTime;
    double mAcc[3];
    double mGyr[3];
};

// The arrays have fixed lengths, which the callers of the numbers helpers and of add() repeat as a
// literal 3 or 4. A new length here needs the same change in OurWriter, write_records() and
// number_texts().
struct POINT {
    std::int64_t mId;
    std::string mName;
    std::string mPath;
    double mPosition[3];
    double mRotation[4];
    std::int64_t mTimestamp;
    double mGain[3];
    bool mValid;
    bool mSkip;
    std::vector<IMU_SAMPLE> mImu;
};

struct FLOOR {
    std::int64_t mId;
    std::string mName;
    double mHeight;
    std::vector<POINT> mPoints;
};

struct CAPTURE {
    std::string mVersion;
    std::string mDevice;
    std::string mSerial;
    std::vector<FLOOR> mFloors;
};

// About 20 MB once written: 8 floors of panoramas, each with four motion samples.
const CAPTURE &capture() {
    // The lambda runs once, on the first call; later callers share its result and may keep the
    // reference until the program ends.
    static const CAPTURE ret = [] {
        // The fixed seed gives the same records on every run with the same standard library, so
        // two runs time the same bytes.
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> real(-50.0, 50.0);
        // The device holds three-byte UTF-8 characters and the serial holds quotes, so the string
        // writers meet both multi-byte text and text that needs escaping. The paths below add
        // backslashes.
        CAPTURE c{"3.2.1", "QORAL-P4 \xE5\x85\xA8\xE6\x99\xAF", "SN-0042/\"A\"", {}};
        std::int64_t id = 0;
        for (std::int64_t f = 0; f < 8; f++) {
            FLOOR floor{f, "floor_" + std::to_string(f), 2.85 * double(f), {}};
            // id is not reset between floors: floor 1 starts at 2600 and the last point of floor 7
            // has 20799, which keeps ids and file names unique in the whole capture.
            for (std::int64_t k = 0; k < 2600; k++, id++) {
                POINT p{};
                p.mId = id;
                p.mName = "pano_" + std::to_string(id) + ".jpg";
                p.mPath =
                    "capture\\images\\floor_" + std::to_string(f) + "\\pano_" + std::to_string(id) + ".jpg";
                for (double &x : p.mPosition)
                    x = real(random);
                // Dividing by 50 brings the range of -50 to 50 down to -1 to 1. In the same way
                // the gains below end up between about 0.9 and 1.1.
                for (double &x : p.mRotation)
                    x = real(random) / 50.0;
                // Points lie 1733 apart and their samples at offsets 0, 5, 10 and 15, so the
                // samples of one point end before the next point begins.
                p.mTimestamp = 1718000000000 + id * 1733;
                for (double &x : p.mGain)
                    x = 1.0 + real(random) / 500.0;
                // The flags run on different cycles, so their combinations all occur: id 0 is
                // invalid and skipped, 7 only invalid, 11 only skipped, and 1 neither.
                p.mValid = id % 7 != 0;
                p.mSkip = id % 11 == 0;
                for (std::int64_t s = 0; s < 4; s++) {
                    IMU_SAMPLE sample{p.mTimestamp + s * 5, {}, {}};
                    for (double &x : sample.mAcc)
                        x = real(random) / 5.0;
                    for (double &x : sample.mGyr)
                        x = real(random) / 100.0;
                    p.mImu.push_back(sample);
                }
                floor.mPoints.push_back(p);
            }
            c.mFloors.push_back(floor);
        }
        return c;
    }();
    return ret;
}

// Our writer over the records, as the system's writers put out a task file. Given the texts of
// the doubles in writing order, it copies them instead of formatting each double.
class OurWriter {
public:
    // The vector is borrowed and must outlive the writer. With the default null, numbers() formats
    // each double itself.
    explicit OurWriter(const std::vector<String<STRU8>> *const number_texts = nullptr)
        : mWriter(std::int64_t(1) << 30),
          mRepeater(ZANO::AutoRef<TextRepeater<STRU8>>::make("\t"_u8, ","_u8)), mNumberTexts(number_texts),
          mNumberIndex(0) {}

    // The root brace goes out without the repeater, so nothing is put before it. With number
    // texts, call this once per writer: mNumberIndex is not rewound, so a second pass would index
    // beyond the texts.
    void write(const CAPTURE &c) {
        mWriter.write(STRU8('{'));
        nest("}"_u8, [&] {
            member("\"version\":"_u8);
            text(c.mVersion);
            member("\"device\":"_u8);
            text(c.mDevice);
            member("\"serial\":"_u8);
            text(c.mSerial);
            member("\"floors\":["_u8);
            nest("]"_u8, [&] {
                for (const FLOOR &floor : c.mFloors)
                    write(floor);
            });
        });
    }

    // Public so that callers can take length() or raw() after write() has returned; until then the
    // text lacks its closing brackets.
    TextWriter<STRU8> mWriter;

private:
    TextRepeater<STRU8> &repeater() { return mRepeater.to(); }

    // The key comes already quoted and with its colon, and for a container with the opening
    // bracket too, as in "floors":[ for the floors. It is written as it stands. No caller writes a
    // comma between members, because the repeater supplies it.
    void member(const ZANO::Plain<STRU8> &key) { mWriter << repeater() << key; }

    // Only a pointer is passed on, without a length, so a value ends at its first zero byte. The
    // strings made by capture() contain none.
    void text(const std::string &value) {
        const String<STRU8> string = String<STRU8>(reinterpret_cast<const STRU8 *>(value.c_str()));
        ZANO::SerializationProc::write_json_string(mWriter, ZANO::PhanRef<const String<STRU8>>(string));
    }

    // Keeps the array on one line and writes its commas itself, since the repeater is not used
    // here. With number texts, values is ignored and the next count texts are taken: for the first
    // point, position gets texts 0 to 2, rotation 3 to 6 and gain 7 to 9.
    void numbers(const double *const values, const std::int64_t &count) {
        mWriter.write(STRU8('['));
        for (std::int64_t i = 0; i < count; i++) {
            if (i > 0)
                mWriter.write(STRU8(','));
            // The index is not checked, so the calls must match number_texts() in order and in
            // count. A mismatch would write another field's number here without any error.
            if (mNumberTexts != nullptr)
                mWriter.write((*mNumberTexts)[std::size_t(mNumberIndex++)]);
            else
                mWriter.write(values[i]);
        }
        mWriter.write(STRU8(']'));
    }

    // One level: the opening text is written, then the level's items; then its closing text
    // on a line of its own.
    template <class BODY> void nest(const ZANO::Plain<STRU8> &close, BODY &&body) {
        {
            // The guard has to end before the closing text is written. It holds the level for
            // body() only, so the bracket goes out at the outer level instead of as one more item
            // of the inner one.
            ScopedGuard<TextRepeater<STRU8>> level(repeater());
            body();
        }
        mWriter << repeater() << close;
    }

    void write(const FLOOR &floor) {
        mWriter << repeater() << "{"_u8;
        nest("}"_u8, [&] {
            member("\"id\":"_u8);
            mWriter.write(floor.mId);
            member("\"name\":"_u8);
            text(floor.mName);
            member("\"height\":"_u8);
            // The height does not pass through numbers(), so it is formatted even when number
            // texts are given. number_texts() leaves the heights out to match.
            mWriter.write(floor.mHeight);
            member("\"points\":["_u8);
            nest("]"_u8, [&] {
                for (const POINT &point : floor.mPoints)
                    write(point);
            });
        });
    }

    // The doubles go out as position, rotation, gain, then acc and gyr of each sample. Moving one
    // of these members here alone would shift the texts taken from mNumberTexts.
    void write(const POINT &p) {
        mWriter << repeater() << "{"_u8;
        nest("}"_u8, [&] {
            member("\"id\":"_u8);
            mWriter.write(p.mId);
            member("\"name\":"_u8);
            text(p.mName);
            member("\"path\":"_u8);
            text(p.mPath);
            member("\"pose\":{"_u8);
            // The pose object exists only in the text: POINT keeps the two arrays directly, while
            // the readers have to go through "pose" to reach "position".
            nest("}"_u8, [&] {
                member("\"position\":"_u8);
                numbers(p.mPosition, 3);
                member("\"rotation\":"_u8);
                numbers(p.mRotation, 4);
            });
            member("\"timestamp\":"_u8);
            mWriter.write(p.mTimestamp);
            member("\"gain\":"_u8);
            numbers(p.mGain, 3);
            member("\"valid\":"_u8);
            mWriter << p.mValid;
            member("\"skip\":"_u8);
            mWriter << p.mSkip;
            member("\"imu\":["_u8);
            nest("]"_u8, [&] {
                for (const IMU_SAMPLE &s : p.mImu) {
                    // A sample takes one step of the repeater and then stays on a single line, so
                    // its inner commas and closing brace are spelled out instead of coming from
                    // nest().
                    mWriter << repeater() << "{\"t\":"_u8;
                    mWriter.write(s.mTime);
                    mWriter << ",\"acc\":"_u8;
                    numbers(s.mAcc, 3);
                    mWriter << ",\"gyr\":"_u8;
                    numbers(s.mGyr, 3);
                    mWriter.write(STRU8('}'));
                }
            });
        });
    }

    ZANO::AutoRef<TextRepeater<STRU8>> mRepeater;
    const std::vector<String<STRU8>> *mNumberTexts;
    // Position of the next text to copy, running on across the arrays of the whole capture. It
    // moves only when mNumberTexts is set.
    std::int64_t mNumberIndex;
};

// Sends the records as RapidJSON events, and the writer adds commas, colons and indentation. Start
// and End calls must pair, and each Key needs exactly one value after it, because the writer tells
// names from values by counting. Names and order follow OurWriter, so both write the same records.
template <class WRITER> void write_records(WRITER &w, const CAPTURE &c) {
    w.StartObject();
    w.Key("version");
    w.String(c.mVersion.c_str());
    w.Key("device");
    w.String(c.mDevice.c_str());
    w.Key("serial");
    w.String(c.mSerial.c_str());
    w.Key("floors");
    w.StartArray();
    for (const FLOOR &floor : c.mFloors) {
        w.StartObject();
        w.Key("id");
        w.Int64(floor.mId);
        w.Key("name");
        w.String(floor.mName.c_str());
        w.Key("height");
        w.Double(floor.mHeight);
        w.Key("points");
        w.StartArray();
        for (const POINT &p : floor.mPoints) {
            // In its default format the pretty writer puts each element on a line of its own,
            // while OurWriter keeps these arrays on one line. The outputs therefore differ in size
            // although the values agree.
            const auto numbers = [&](const double *values, int count) {
                w.StartArray();
                for (int i = 0; i < count; i++)
                    w.Double(values[i]);
                w.EndArray();
            };
            w.StartObject();
            w.Key("id");
            w.Int64(p.mId);
            w.Key("name");
            w.String(p.mName.c_str());
            w.Key("path");
            w.String(p.mPath.c_str());
            w.Key("pose");
            w.StartObject();
            w.Key("position");
            numbers(p.mPosition, 3);
            w.Key("rotation");
            numbers(p.mRotation, 4);
            w.EndObject();
            w.Key("timestamp");
            w.Int64(p.mTimestamp);
            w.Key("gain");
            numbers(p.mGain, 3);
            w.Key("valid");
            w.Bool(p.mValid);
            w.Key("skip");
            w.Bool(p.mSkip);
            w.Key("imu");
            w.StartArray();
            for (const IMU_SAMPLE &s : p.mImu) {
                w.StartObject();
                w.Key("t");
                w.Int64(s.mTime);
                w.Key("acc");
                numbers(s.mAcc, 3);
                w.Key("gyr");
                numbers(s.mGyr, 3);
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// The document as our writer lays it out; every parser reads this text.
const std::string &document() {
    static const std::string ret = [] {
        OurWriter writer;
        writer.write(capture());
        // The view takes its pointer from the writer, so the characters are copied into the
        // std::string, with an explicit length, before the lambda returns and destroys the writer.
        const ZANO::Buffer<STRU8, ZANO::ARGC<-4>> view = writer.mWriter.raw();
        return std::string(reinterpret_cast<const char *>(view.mBuffer), std::size_t(view.size()));
    }();
    return ret;
}

// Passes on the address and length of the text, not a copy of its characters, so the text has to
// outlive the view. The callers use the static text of document().
ZANO::Buffer<STRU8, ZANO::ARGC<-4>> view_of(const std::string &text) {
    return ZANO::Buffer<STRU8, ZANO::ARGC<-4>>(ZANO::ARGVP<ZANO::ARGC<0>>,
                                               reinterpret_cast<const STRU8(*)[]>(text.data()),
                                               std::int64_t(text.size()));
}

// document() is called before the loop, so building the text is not timed. The parser is made and
// destroyed within each pass, so its teardown counts as well. A pass covers the text once: ten
// passes over 20 MB count as 200 MB.
void BM_ParseOurs(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        const ZANO::JsonParser doc(view_of(text));
        benchmark::DoNotOptimize(doc.mIndex);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Parsing from a pointer and a length leaves the text unchanged, unlike in-situ parsing, so each
// pass can start from the same one. A failure is recorded in state; SkipWithError does not leave
// the calling function.
void parse_rapidjson(benchmark::State &state, rapidjson::Document &doc, const std::string &text) {
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError())
        state.SkipWithError("RapidJSON refused the document");
}

void BM_ParseRapidJson(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        rapidjson::Document doc;
        parse_rapidjson(state, doc, text);
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_ParseNlohmann(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        // With these arguments parse() throws on malformed text, which is why no error test
        // follows.
        const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
        benchmark::DoNotOptimize(doc.is_object());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Parsing, then reading every point's fields by name and position with defaults, as the split
// nodes read a capture description.
void BM_ParseAndReadOurs(benchmark::State &state) {
    const std::string &text = document();
    // The keys are made once, ahead of the loop, so the passes time the lookups and not the making
    // of keys.
    const String<STRU8> floors_key("floors");
    const String<STRU8> points_key("points");
    const String<STRU8> id_key("id");
    const String<STRU8> name_key("name");
    const String<STRU8> pose_key("pose");
    const String<STRU8> position_key("position");
    const String<STRU8> valid_key("valid");
    for (auto _ : state) {
        const ZANO::JsonParser doc(view_of(text));
        double sum = 0;
        const ZANO::Array<ZANO::JsonParser> floors = doc.child(floors_key).list();
        for (std::int64_t f = 0; f < floors.length(); f++) {
            const ZANO::Array<ZANO::JsonParser> points = floors[f].child(points_key).list();
            for (std::int64_t k = 0; k < points.length(); k++) {
                const ZANO::JsonParser &point = points[k];
                sum += double(point.child(id_key).value<std::int64_t>(0));
                sum += double(point.child(name_key).value<String<STRU8>>(String<STRU8>()).length());
                // Three elements are asked for, and the loop below indexes 0 to 2 without looking
                // at the length. The argument and the loop bound have to change together.
                const ZANO::Array<ZANO::JsonParser> position =
                    point.child(pose_key).child(position_key).list(3);
                for (std::int64_t i = 0; i < 3; i++)
                    sum += position[i].value<double>(0.0);
                sum += point.child(valid_key).value<bool>(false) ? 1.0 : 0.0;
            }
        }
        // Each value read goes into sum, and sum is handed over here. Otherwise the compiler could
        // drop reads whose results are never used.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The same reads from RapidJSON's document: parse and read, like for like.
void BM_ParseAndReadRapidJson(benchmark::State &state) {
    const std::string &text = document();
    for (auto _ : state) {
        rapidjson::Document doc;
        parse_rapidjson(state, doc, text);
        double sum = 0;
        // Indexing by name requires the member to exist. The text from OurWriter has "floors" at
        // the root and "points" in each floor.
        const auto &floors = doc["floors"];
        for (const auto &floor : floors.GetArray()) {
            for (const auto &point : floor["points"].GetArray()) {
                // FindMember gives MemberEnd() for an absent name, so that test comes first, then
                // the type test, then the getter. An absent or mistyped field adds 0, like the
                // defaults in BM_ParseAndReadOurs. Point 1 adds 1 for its id, 10 for pano_1.jpg,
                // its three coordinates and 1 for being valid.
                const auto id = point.FindMember("id");
                sum += id != point.MemberEnd() && id->value.IsInt64() ? double(id->value.GetInt64()) : 0.0;
                const auto name = point.FindMember("name");
                sum += name != point.MemberEnd() && name->value.IsString()
                           ? double(name->value.GetStringLength())
                           : 0.0;
                const auto pose = point.FindMember("pose");
                if (pose != point.MemberEnd() && pose->value.IsObject()) {
                    const auto position = pose->value.FindMember("position");
                    if (position != pose->value.MemberEnd() && position->value.IsArray())
                        for (rapidjson::SizeType i = 0; i < 3 && i < position->value.Size(); i++)
                            sum += position->value[i].IsNumber() ? position->value[i].GetDouble() : 0.0;
                }
                const auto valid = point.FindMember("valid");
                sum +=
                    valid != point.MemberEnd() && valid->value.IsBool() && valid->value.GetBool() ? 1.0 : 0.0;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Each pass starts a new writer and adds the length it reached. Counting the bytes actually
// written rates each writing benchmark on its own layout, not on the size of document().
void BM_WriteOurs(benchmark::State &state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        OurWriter writer;
        writer.write(capture());
        bytes += writer.mWriter.length();
    }
    state.SetBytesProcessed(bytes);
}

// The texts of the document's doubles in writing order, made once by our number formatter.
const std::vector<String<STRU8>> &number_texts() {
    static const std::vector<String<STRU8>> ret = [] {
        std::vector<String<STRU8>> texts;
        const auto add = [&](const double *values, int count) {
            for (int i = 0; i < count; i++) {
                // A fresh writer for each double makes raw() hold that number alone. It is the
                // same write() call that numbers() uses, so a copied text equals the formatted
                // one.
                TextWriter<STRU8> writer(std::int64_t(64));
                writer.write(values[i]);
                const ZANO::Buffer<STRU8, ZANO::ARGC<-4>> view = writer.raw();
                String<STRU8> text(view.size());
                for (std::int64_t k = 0; k < view.size(); k++)
                    text.get(k) = view.mBuffer[k];
                texts.push_back(text);
            }
        };
        // Follows the order of OurWriter: 3 + 4 + 3 doubles for a point and 6 for each of its four
        // samples, so 34 a point and 707200 for the 20800 points.
        for (const FLOOR &floor : capture().mFloors) {
            for (const POINT &p : floor.mPoints) {
                add(p.mPosition, 3);
                add(p.mRotation, 4);
                add(p.mGain, 3);
                for (const IMU_SAMPLE &sample : p.mImu) {
                    add(sample.mAcc, 3);
                    add(sample.mGyr, 3);
                }
            }
        }
        return texts;
    }();
    return ret;
}

// The same text, with the doubles' texts copied instead of formatted.
void BM_WriteOursNumberTexts(benchmark::State &state) {
    // Fetched before the loop, so the formatting is not timed, and static, so it outlives the
    // writers that borrow it. The new writer in each pass starts again at text 0.
    const std::vector<String<STRU8>> &texts = number_texts();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        OurWriter writer(&texts);
        writer.write(capture());
        bytes += writer.mWriter.length();
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteRapidJsonRecords(benchmark::State &state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The writer keeps a reference to the buffer, so the buffer is declared first and
        // destroyed last. Both are new in each pass, so growing the buffer is timed too.
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // One tab a level, as in OurWriter, instead of the default four spaces.
        writer.SetIndent('\t', 1);
        write_records(writer, capture());
        bytes += std::int64_t(buffer.GetSize());
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteRapidJsonDocument(benchmark::State &state) {
    rapidjson::Document doc;
    doc.Parse(document().data(), document().size());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        // Accept() walks the parsed document and makes the same kind of calls as write_records(),
        // so the two benchmarks differ in walking a document or walking structs. The document is
        // not changed and serves every pass.
        doc.Accept(writer);
        bytes += std::int64_t(buffer.GetSize());
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteNlohmannDocument(benchmark::State &state) {
    // By default nlohmann::json keeps object members sorted by name, so "device" comes out before
    // "version" here, while OurWriter puts the version first.
    const nlohmann::json doc = nlohmann::json::parse(document());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.dump(1, '\t');
        bytes += std::int64_t(text.size());
    }
    state.SetBytesProcessed(bytes);
}

// The string values of the document alone (names, paths with backslashes, UTF-8), through each
// library's string writer, so the number texts play no part.
const std::vector<std::string> &string_values() {
    static const std::vector<std::string> ret = [] {
        std::vector<std::string> texts;
        for (const FLOOR &floor : capture().mFloors) {
            for (const POINT &point : floor.mPoints) {
                // Four strings for each of the 20800 points, 83200 in all. Device and serial are
                // repeated for each point, so multi-byte characters and quotes keep a steady share
                // of the text.
                texts.push_back(point.mName);
                texts.push_back(point.mPath);
                texts.push_back(capture().mDevice);
                texts.push_back(capture().mSerial);
            }
        }
        return texts;
    }();
    return ret;
}

void BM_WriteStringsOurs(benchmark::State &state) {
    // Converted before the loop, so only the writing is timed. The strings go out back to back,
    // while the other two string benchmarks write a JSON array and count its 83199 commas and two
    // brackets as well.
    std::vector<String<STRU8>> texts;
    for (const std::string &text : string_values())
        texts.push_back(String<STRU8>(reinterpret_cast<const STRU8 *>(text.c_str())));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TextWriter<STRU8> writer(std::int64_t(1) << 30);
        for (const String<STRU8> &text : texts)
            ZANO::SerializationProc::write_json_string(writer, ZANO::PhanRef<const String<STRU8>>(text));
        bytes += writer.length();
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteStringsRapidJson(benchmark::State &state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // The array is needed because a RapidJSON writer takes a single root value. Passing each
        // size below spares measuring the string.
        writer.StartArray();
        for (const std::string &text : string_values())
            writer.String(text.c_str(), rapidjson::SizeType(text.size()));
        writer.EndArray();
        bytes += std::int64_t(buffer.GetSize());
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteStringsNlohmann(benchmark::State &state) {
    // The vector becomes a JSON array of strings, copied once outside the timed loop. dump()
    // without arguments then writes it compactly, with no line breaks.
    const nlohmann::json doc = string_values();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.dump();
        bytes += std::int64_t(text.size());
    }
    state.SetBytesProcessed(bytes);
}

// The unit affects only how times are printed, not bytes_per_second. A benchmark that is not
// registered here does not run.
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOursNumberTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJsonRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmannDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStringsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStringsRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStringsNlohmann)->Unit(benchmark::kMillisecond);

} // namespace
