// Number texts against the standard library's conversions, UTF-8/UTF-16 transcoding of 100 MB
// of mixed text, and the layout and strings of a stitch task of 8000 views. Each number
// benchmark handles 10^6 values per iteration.

#include "zano_serialization.hpp"
#include "zano_string.hpp"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using ZANO::String;
using ZANO::StringProc;
using ZANO::STRU8;
using ZANO::TextWriter;

// Both the length of the number data and the factor in the benchmarks' SetItemsProcessed calls:
// doubles() and integers() hold exactly this many values, so the reported rates are right only
// while the two agree.
constexpr int COUNT = 1000000;

// Built once, on the first call, and kept until the program ends. The fixed seed makes every run
// work on the same values, so timings of different builds can be compared.
const std::vector<double> &doubles() {
    static const std::vector<double> ret = [] {
        std::mt19937_64 random(7);
        std::vector<double> values;
        while (values.size() < COUNT) {
            // Random bits taken as a double spread the values over all exponents and both signs,
            // which a uniform range would not: nearly every decimal exponent from tiny to huge
            // occurs.
            const double value = std::bit_cast<double>(random());
            // An exponent field of all ones is an infinity or a NaN, about one draw in 2048. Those
            // are dropped, which is why the loop runs until the vector is full and not for a fixed
            // number of draws.
            if (std::isfinite(value))
                values.push_back(value);
        }
        return values;
    }();
    return ret;
}

const std::vector<std::int64_t> &integers() {
    static const std::vector<std::int64_t> ret = [] {
        std::mt19937_64 random(8);
        std::vector<std::int64_t> values;
        // The shift of 0 to 63 varies the digit count: 0 keeps a full 64-bit value, 63 leaves only
        // 0 or -1. The shift is arithmetic, so negative values stay negative. The left draw is
        // sequenced before the right one, so the seed fixes the result.
        for (int i = 0; i < COUNT; i++)
            values.push_back(std::int64_t(random()) >> (random() % 64));
        return values;
    }();
    return ret;
}

// The texts our writer gives, as strings for the parsers and as std::string for from_chars.
template <class T> const std::vector<std::string> &texts_of(const std::vector<T> &values) {
    // There is one static per T, not per argument: values is read on the first call alone, and a
    // later call with another vector of the same type would get the first one's texts. Each T used
    // here has a single source, so the texts match their numbers.
    static const std::vector<std::string> ret = [&] {
        std::vector<std::string> texts;
        TextWriter<STRU8> writer(std::int64_t(64));
        for (const T &value : values) {
            // Back to the start of the buffer, so that the view taken below covers this value's
            // text and not the earlier ones as well.
            writer.mWrite = 0;
            writer.write(value);
            const auto view = writer.raw();
            // The characters are copied out with an explicit length before the next value
            // overwrites the writer's buffer.
            texts.emplace_back(reinterpret_cast<const char *>(view.mBuffer), std::size_t(view.size()));
        }
        return texts;
    }();
    return ret;
}

// Goes through texts_of, so the library's parsers and from_chars read the same characters. The
// static is again one per T and is filled from the first argument it sees.
template <class T> const std::vector<String<STRU8>> &strings_of(const std::vector<T> &values) {
    static const std::vector<String<STRU8>> ret = [&] {
        std::vector<String<STRU8>> strings;
        for (const std::string &text : texts_of(values)) {
            String<STRU8> string(std::int64_t(text.size()));
            for (std::size_t i = 0; i < text.size(); i++)
                string.get(std::int64_t(i)) = STRU8(text[i]);
            strings.push_back(std::move(string));
        }
        return strings;
    }();
    return ret;
}

void BM_WriteDouble(benchmark::State &state) {
    // One writer serves all iterations, so its allocation stays out of the measured loop.
    TextWriter<STRU8> writer(std::int64_t(64));
    for (auto _ : state) {
        for (const double &value : doubles()) {
            writer.mWrite = 0;
            writer.write(value);
            // Passing the buffer's pointer makes the compiler treat the text behind it as read, so
            // the writes cannot be removed as dead.
            benchmark::DoNotOptimize(writer.mStream.mBuffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_ToCharsDouble(benchmark::State &state) {
    char text[64];
    for (auto _ : state) {
        for (const double &value : doubles()) {
            // The precision of 13 asks for at most 13 significant digits, so one third becomes
            // 0.3333333333333. Without it to_chars would search for the shortest text that reads
            // back exactly, which is different work. The longest result, with sign, point and a
            // three-digit exponent, is 20 characters and fits.
            benchmark::DoNotOptimize(std::to_chars(text, text + 64, value, std::chars_format::general, 13));
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_WriteInteger(benchmark::State &state) {
    TextWriter<STRU8> writer(std::int64_t(64));
    for (auto _ : state) {
        for (const std::int64_t &value : integers()) {
            writer.mWrite = 0;
            writer.write(value);
            benchmark::DoNotOptimize(writer.mStream.mBuffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_ToCharsInteger(benchmark::State &state) {
    char text[64];
    for (auto _ : state) {
        for (const std::int64_t &value : integers()) {
            // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the array
            // is large enough.
            benchmark::DoNotOptimize(std::to_chars(text, text + 64, value));
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_ParseDouble(benchmark::State &state) {
    // Fetched before the loop, so that neither writing the texts nor copying them into strings is
    // timed.
    const std::vector<String<STRU8>> &strings = strings_of(doubles());
    for (auto _ : state) {
        for (const String<STRU8> &text : strings)
            benchmark::DoNotOptimize(StringProc::parse_double(text));
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_FromCharsDouble(benchmark::State &state) {
    const std::vector<std::string> &texts = texts_of(doubles());
    for (auto _ : state) {
        for (const std::string &text : texts) {
            // from_chars leaves its output untouched when it fails, so the value is given a
            // defined start each time.
            double value = 0;
            benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_ParseInteger(benchmark::State &state) {
    const std::vector<String<STRU8>> &strings = strings_of(integers());
    for (auto _ : state) {
        for (const String<STRU8> &text : strings)
            benchmark::DoNotOptimize(StringProc::parse_int64(text));
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void BM_FromCharsInteger(benchmark::State &state) {
    const std::vector<std::string> &texts = texts_of(integers());
    for (auto _ : state) {
        for (const std::string &text : texts) {
            std::int64_t value = 0;
            benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

// 100 MB of UTF-8: runs of ASCII words with two-, three- and four-byte characters between them,
// as names and values in the captures' files mix them.
const String<STRU8> &mixed_text() {
    static const String<STRU8> ret = [] {
        constexpr std::int64_t size = 100 * 1000 * 1000;
        String<STRU8> text(size);
        // Each piece holds whole characters, so the text, which is put together from whole pieces,
        // never has a character cut in two.
        const char *const pieces[] = {
            "capture_",         "image",   "\xC3\xA9",        "\xE4\xB8\xAD\xE6\x96\x87", "/", "01",
            "\xF0\x9F\x98\x80", " floor ", "\xD0\x9F\xD1\x80"};
        std::mt19937_64 random(9);
        std::int64_t at = 0;
        while (true) {
            const std::string piece = pieces[random() % std::size(pieces)];
            // Stops at the first piece that no longer fits. The longest piece is 8 bytes, so at
            // most 7 units at the end stay unwritten.
            if (at + std::int64_t(piece.size()) > size)
                break;
            for (const char unit : piece)
                text.get(at++) = STRU8(unit);
        }
        return text;
    }();
    return ret;
}

void BM_Utf8ToUtf16(benchmark::State &state) {
    const String<STRU8> &text = mixed_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(StringProc::cvt_u8s_uws(text));
    state.SetBytesProcessed(state.iterations() * text.length());
}

void BM_Utf16ToUtf8(benchmark::State &state) {
    // The UTF-16 input is made once, outside the timing. The rate below still counts the UTF-8
    // bytes, so both directions report against the same amount of text.
    const String<char16_t> wide = StringProc::cvt_u8s_uws(mixed_text());
    for (auto _ : state)
        benchmark::DoNotOptimize(StringProc::cvt_uws_u8s(wide));
    state.SetBytesProcessed(state.iterations() * mixed_text().length());
}

// What each conversion spends on its zero-filled result alone.
void BM_Utf16Result(benchmark::State &state) {
    // The UTF-8 length bounds the UTF-16 length: a character of one, two or three bytes becomes
    // one unit, and one of four bytes becomes two.
    const std::int64_t len = mixed_text().length();
    for (auto _ : state)
        benchmark::DoNotOptimize(String<char16_t>(len));
    state.SetBytesProcessed(state.iterations() * len);
}

void BM_Utf8Result(benchmark::State &state) {
    // The conversion runs here only to learn the UTF-16 length. Three bytes per unit is the upper
    // bound: a single unit needs at most 3 bytes, and a surrogate pair needs 4 where 6 are
    // allowed.
    const std::int64_t len = StringProc::cvt_u8s_uws(mixed_text()).length();
    for (auto _ : state)
        benchmark::DoNotOptimize(String<STRU8>(3 * len));
    state.SetBytesProcessed(state.iterations() * mixed_text().length());
}

// The system's converter over the same text, for scale.
void BM_IconvUtf8ToUtf16(benchmark::State &state) {
    const String<STRU8> &text = mixed_text();
    // Two output bytes per input byte are enough: ASCII grows from 1 to 2, a three-byte character
    // shrinks to 2, and a four-byte one stays at 4.
    std::vector<char> out(std::size_t(text.length()) * 2 + 16);
    for (auto _ : state) {
        // Naming the byte order keeps iconv from putting a byte order mark in front. Opening and
        // closing the converter are part of the measured time.
        iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
        // iconv advances both pointers and lowers both counts as it goes, so all four are set
        // afresh in each iteration.
        char *in = reinterpret_cast<char *>(text.mString.mBuffer);
        std::size_t in_left = std::size_t(text.length());
        char *to = out.data();
        std::size_t out_left = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &to, &out_left));
        iconv_close(cd);
    }
    state.SetBytesProcessed(state.iterations() * text.length());
}

} // namespace

// The texts of a stitch task's views, each in storage of its own, made in the order the capture
// reader makes them: a path per source, most of them with slashes to escape.
const std::vector<std::vector<String<STRU8>>> &view_texts() {
    static const std::vector<std::vector<String<STRU8>>> ret = [] {
        std::vector<std::vector<String<STRU8>>> views;
        // Two views share a point: i = 0 and 1 give 100000_0 and 100000_1, and i = 7999 gives
        // 103999_1. Each view gets 11 texts, 88000 in all.
        for (int i = 0; i < 8000; i++) {
            const std::string point = std::to_string(100000 + i / 2);
            std::vector<String<STRU8>> texts;
            const auto add = [&texts](const std::string &text) {
                texts.push_back(String<STRU8>(reinterpret_cast<const STRU8 *>(text.c_str())));
            };
            add("caches/images/" + point + "_" + std::to_string(i % 2) + ".jpg");
            add(point + "_" + std::to_string(i % 2));
            add("capture/" + point + "/raw_" + std::to_string(i % 2) + ".dng");
            add("");
            for (int k = 0; k < 6; k++)
                add("capture/" + point + "/img_" + std::to_string(i % 2) + "_" + std::to_string(k) + ".jpg");
            add(i % 2 == 0 ? "capture/Up.txt" : "capture/Down.txt");
            views.push_back(std::move(texts));
        }
        return views;
    }();
    return ret;
}

// The line breaks, separators and indents of the layout and the JSON strings of every member:
// what a task file's writer spends on its views, its keys written as plain pieces.
void BM_WriteTaskTexts(benchmark::State &state) {
    using ZANO::operator""_u8;
    const std::vector<std::vector<String<STRU8>>> &views = view_texts();
    for (auto _ : state) {
        // Writer and repeater are made anew in each iteration, so every pass starts with an empty
        // text and no nesting. The room is 2^26 units, and obtaining it is timed too.
        TextWriter<STRU8> writer(std::int64_t(1) << 26);
        ZANO::TextRepeater<STRU8> repeater("\t"_u8, ","_u8);
        writer.write("{"_u8);
        repeater.lock();
        writer << repeater;
        writer.write("\"image_file\":["_u8);
        repeater.lock();
        for (const std::vector<String<STRU8>> &texts : views) {
            writer << repeater;
            writer.write("{"_u8);
            // The lock calls nest as the brackets do: object, array, view. Each unlock comes
            // before the repeater output that precedes its closing bracket, so that bracket is
            // laid out at the outer level again.
            repeater.lock();
            for (const String<STRU8> &text : texts) {
                writer << repeater;
                writer.write("\"src\":"_u8);
                ZANO::SerializationProc::write_json_string(writer, ZANO::PhanRef<const String<STRU8>>(text));
            }
            repeater.unlock();
            writer << repeater;
            writer.write("}"_u8);
        }
        repeater.unlock();
        writer << repeater;
        writer.write("]"_u8);
        repeater.unlock();
        writer << repeater;
        writer.write("}"_u8);
        benchmark::DoNotOptimize(writer.length());
    }
    // An item here is one view, not one string: 8000 per iteration.
    state.SetItemsProcessed(state.iterations() * std::int64_t(views.size()));
}

// The unit only changes how times are printed. Each library benchmark for numbers is registered
// next to its standard counterpart, which puts the two results side by side.
BENCHMARK(BM_WriteTaskTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16Result)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Result)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf8ToUtf16)->Unit(benchmark::kMillisecond);
