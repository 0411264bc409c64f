// The image-region readers of variants 17 and 18: the entries of the variant's list read
// leniently, and each identifier mapped to its first entry.
#include "SplitProcess_ImageRegion.hpp"
#include "split_testing.hpp"
#include "zano/document_testing.hpp"
#include "zano/locale_testing.hpp"
#include "zano/text_testing.hpp"

namespace {

using namespace split_test;
using QORAL::ImageRegionProc;
using ZANO::operator""_u8;
using zano_test::u8s;

struct RECT : ImageRegionProc::IMAGE_ROI_RECT {};
struct DATA : ImageRegionProc::IMAGE_ROI_DATA<RECT> {};

ZANO::Array<DATA> entries_of(const std::string &json, const ZANO::Plain<ZANO::STRU8> &list) {
    const ZANO::JsonParser document = zano_test::parse_json(json);
    ZANO::Array<DATA> ret;
    ImageRegionProc::read_regions(document, list, ret);
    return ret;
}

// Shows the values of an entry, the defaults of absent or ill-typed ones, a "rect" that is no
// list, a list under the other variant's key, and a non-ASCII identifier in the process code page
// (UTF-8 here).
TEST(ImageRegions, EntriesReadLeniently) {
    const std::string json =
        R"({"images":[{"panoId":"a","resolution":{"x":2048,"y":1024},"rect":[{"x":1,"y":2,"width":3,"height":4},{"x":"five","y":2.5}]},)"
        R"({"resolution":7,"rect":{"x":1}},{"panoId":"\u00e9t\u00e9"}]})";
    const ZANO::Array<DATA> entries = entries_of(json, "images"_u8);
    ASSERT_EQ(entries.length(), 3);
    EXPECT_EQ(std_of(entries[0].mPanoId), "a");
    EXPECT_EQ(entries[0].mResolution[0], 2048);
    EXPECT_EQ(entries[0].mResolution[1], 1024);
    ASSERT_EQ(entries[0].mRect.length(), 2);
    EXPECT_EQ(entries[0].mRect[0].mHeight, 4);
    EXPECT_EQ(entries[0].mRect[1].mX, 0);
    EXPECT_EQ(entries[0].mRect[1].mY, 0);
    EXPECT_EQ(std_of(entries[1].mPanoId), "");
    EXPECT_EQ(entries[1].mResolution[0], 0);
    EXPECT_EQ(entries[1].mRect.length(), 0);
    EXPECT_EQ(std_of(entries[2].mPanoId), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(entries_of(json, "batch"_u8).length(), 0);
}

// Shows that a repeated identifier maps to its first entry and an entry without one to the empty
// key.
TEST(ImageRegions, EachIdentifierMapsToItsFirstEntry) {
    const ZANO::Array<DATA> entries =
        entries_of(R"({"batch":[{"panoId":"a"},{"panoId":"b"},{"panoId":"a"},{}]})", "batch"_u8);
    ZANO::Set<ZANO::String<ZANO::STRU8>> mapping;
    ImageRegionProc::map_regions(entries, mapping);
    EXPECT_EQ(mapping.length(), 3);
    EXPECT_EQ(mapping.map(ZANO::String<ZANO::STRU8>("a"_u8)), 0);
    EXPECT_EQ(mapping.map(ZANO::String<ZANO::STRU8>("b"_u8)), 1);
    EXPECT_EQ(mapping.map(ZANO::String<ZANO::STRU8>()), 3);
}

// Shows that under the C locale, a UTF-8 codeset and code page 936 alike an identifier with an
// accented letter, a Chinese name, a control unit or a character the code page lacks maps under
// the UTF-8 it was read from, a repeated one to its first entry.
TEST(ImageRegions, IdentifiersMapUnderTheirUtf8InEveryCodePage) {
    for (const zano_test::CODE_PAGE_LOCALE &l : zano_test::kCodePageLocales) {
        zano_test::NarrowLocale locale;
        if (!locale.use(l.mName, l.mSource, l.mCharmap))
            GTEST_SKIP() << "no " << l.mName << " locale and localedef could not build one";
        const ZANO::Array<DATA> entries =
            entries_of(R"({"batch":[{"panoId":"caf\u00e9"},{"panoId":"\u5317\u4eac"},{"panoId":"ctl\u0001"},)"
                       R"({"panoId":"caf\u00e9"},{"panoId":"\ud83d\ude00"}]})",
                       "batch"_u8);
        ZANO::Set<ZANO::String<ZANO::STRU8>> mapping;
        ImageRegionProc::map_regions(entries, mapping);
        EXPECT_EQ(mapping.length(), 4) << l.mName;
        EXPECT_EQ(mapping.map(u8s("caf\xC3\xA9")), 0) << l.mName;
        EXPECT_EQ(mapping.map(u8s("\xE5\x8C\x97\xE4\xBA\xAC")), 1) << l.mName;
        EXPECT_EQ(mapping.map(u8s("ctl\x01")), 2) << l.mName;
        EXPECT_EQ(mapping.map(u8s("\xF0\x9F\x98\x80")), 4) << l.mName;
    }
}

} // namespace
