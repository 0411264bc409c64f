/*
 * Exercises an XML reader for setting files, from raw text to merged documents. Text is parsed
 * into a handle, child names lead from that handle to deeper ones, and leaves are read as
 * attributes or as typed values with a default. An array of handles can be merged into one new
 * document, where earlier entries take precedence and the "type" attribute decides how nodes of
 * one name combine. Refusals are checked by the exact text of the condition that failed, so
 * rewording a condition in the parser breaks these tests. The last tests write real files into
 * three folders and follow the same path through the loader.
 */
#include "zano_serialization.hpp"

#include "document_testing.hpp"
#include "text_testing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ZANO::Array;
using ZANO::String;
using ZANO::STRU8;
using ZANO::XmlParser;
using namespace zano_test;
using zano_test::failed_expression;
using zano_test::text_of;
using zano_test::u8s;

// The handle reached from h by a path of child names.
XmlParser at(const XmlParser &h, const std::vector<std::string> &path) {
    // A missing step does not stop the walk: child() on a handle that does not exist gives another
    // such handle, so a path like s, missing, deeper ends in one that still returns defaults.
    XmlParser ret = h;
    for (const std::string &name : path)
        ret = ret.child(u8s(name));
    return ret;
}

// A missing attribute, or a missing element, reads as the empty text, so comparing with "" does
// not tell an absent attribute from an empty one.
std::string attribute_of(const XmlParser &h, const std::string &name) {
    return text_of(h.attribute(u8s(name)));
}

// Wraps core in depth elements with distinct names, closed in reverse order so that the tags
// match. For example, nested(2, "x") gives <e0><e1>x</e1></e0>, and a depth of 0 gives core alone.
std::string nested(const std::int64_t &depth, const std::string &core) {
    std::string ret;
    for (std::int64_t i = 0; i < depth; i++)
        ret += "<e" + std::to_string(i) + ">";
    ret += core;
    for (std::int64_t i = depth - 1; i >= 0; i--)
        ret += "</e" + std::to_string(i) + ">";
    return ret;
}

// The condition text expected when a character cannot start a name. It is compared as a string, so
// it has to match the parser's spelling, spaces included.
const char *const kName = "r1x || r2x || r3x";

TEST(XmlParser, RefusesMalformedDocuments) {
    // Each row pairs a text with the condition that must refuse it, so a text refused for another
    // reason also fails the test. The declaration is recognised only at the very start: after one
    // space it is taken for an element with a bad name. In the last two rows both texts are 129
    // levels deep, since a self-closing leaf inside 128 elements counts as a level of its own.
    const struct {
        std::string text;
        const char *expression;
    } kCases[] = {
        {"<a>x</a>", kFixed},
        {"<a></b>", "mNodeTree[ix].mName == mLatestString"},
        {"<a><b></a></b>", "mNodeTree[ix].mName == mLatestString"},
        {"<a/ >", kFixed},
        {"<a", kFixed},
        {"<a>", kFixed},
        {"<a x=\"1\">", kFixed},
        {"<a x/>", kFixed},
        {"<?xml version='1.0'?><a/>", kFixed},
        {"<?xml version=\"1.1\"?><a/>", kFixed},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", kFixed},
        {"<?xml version=\"1.0\" standalone=\"yes\"?><a/>", kFixed},
        {"<? xml version=\"1.0\"?><a/>", kFixed},
        {"<?xml version=\"1.0\"><a/>", kFixed},
        {" <?xml version=\"1.0\"?><a/>", kName},
        {"<a/><?xml version=\"1.0\"?>", kName},
        {"<!DOCTYPE a><a/>", kFixed},
        {"<a><![CDATA[x]]></a>", kFixed},
        {"<a><!-- one -- two --></a>", kFixed},
        {"<!-- open", kFixed},
        {"<a/>x", kEnd},
        {"</a>", kEnd},
        {"<a/></a>", kEnd},
        {"< a/>", kName},
        {"<a></ a>", kName},
        {"<1x/>", kName},
        {"<-x/>", kName},
        {"<a x=\"1\" x=\"2\"/>", "ix == VAR_NONE"},
        {"<a x=\"1\" y=\"2\" x=\"3\"/>", "ix == VAR_NONE"},
        {"<a x=1/>", kQuote},
        {"<a x='1'/>", kQuote},
        {"<a x=\"1/>", kQuote},
        {"<a x=\"\x01\"/>", "!r2x"},
        {"<a x=\"\x7f\"/>", "!r2x"},
        {"<a x=\"\\q\"/>", "ix != VAR_NONE"},
        {"<a x=\"\\u0041\"/>", "ix != VAR_NONE"},
        {nested(129, ""), kNesting},
        {nested(128, "<leaf/>"), kNesting},
    };
    for (const auto &item : kCases) {
        // The nested rows run to well over a thousand characters, so the trace shows only the
        // first 60.
        SCOPED_TRACE(item.text.substr(0, 60));
        EXPECT_EQ(failed_expression([&] { parse_xml(item.text); }), item.expression);
    }
}

// The counterpart of the refusals above: forms that must stay readable, including some that a
// strict XML reader would reject, such as "xmlversion" written without a space.
TEST(XmlParser, AcceptsTheSettingGrammar) {
    // A text without elements is not an error. It gives an existing root with an empty name, no
    // children and no attributes.
    for (const std::string text : {"", "  \r\n\t", "<!-- only a comment -->"}) {
        const XmlParser doc = parse_xml(text);
        EXPECT_TRUE(doc.exist());
        EXPECT_EQ(text_of(doc.name()), "");
        EXPECT_FALSE(doc.child(u8s("a")).exist());
        EXPECT_EQ(attribute_of(doc, "type"), "");
    }
    // The byte order mark and the declaration are both optional and may be combined, mark first.
    // The encoding is accepted in lower case here, while "UTF-8" in capitals is among the refused
    // texts.
    for (const std::string head : {"", "<?xml version=\"1.0\"?>", "<?xmlversion=\"1.0\" ?>",
                                   "<?xml version = \"1.0\" encoding = \"utf-8\" ?>\r\n", "\xEF\xBB\xBF",
                                   "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"}) {
        SCOPED_TRACE(head);
        const XmlParser doc = parse_xml(head + "<!-- c --> <a k=\"v\"/> <!-- d -->");
        EXPECT_EQ(attribute_of(doc.child(u8s("a")), "k"), "v");
    }

    // Covers several attribute rules at once: no space is needed between x and y, a backslash
    // escapes a quote, "&amp;" is kept as written instead of being decoded, and a raw tab
    // survives. Two top-level elements, a and c, are allowed.
    const XmlParser doc =
        parse_xml("<a x=\"1\"y=\"2\" q=\"say \\\"hi\\\"\" amp=\"&amp;\" raw=\"tab\there\">"
                  "<!-- note --><b n=\"first\"/>\n<b n=\"second\"></b><_x/><a.b-c:d/><x1/></a>"
                  "<c/>");
    const XmlParser a = doc.child(u8s("a"));
    EXPECT_EQ(text_of(a.name()), "a");
    EXPECT_EQ(attribute_of(a, "x"), "1");
    EXPECT_EQ(attribute_of(a, "y"), "2");
    EXPECT_EQ(attribute_of(a, "q"), "say \"hi\"");
    EXPECT_EQ(attribute_of(a, "amp"), "&amp;");
    EXPECT_EQ(attribute_of(a, "raw"), "tab\there");
    EXPECT_EQ(attribute_of(a, "missing"), "");
    // Of two siblings with the same name, child() gives the first.
    EXPECT_EQ(attribute_of(a.child(u8s("b")), "n"), "first");
    // A name may start with an underscore and may contain dots, hyphens, colons and digits after
    // its first character. A leading digit or hyphen is refused in the test above.
    for (const char *name : {"_x", "a.b-c:d", "x1"})
        EXPECT_TRUE(a.child(u8s(name)).exist()) << name;
    EXPECT_TRUE(doc.child(u8s("c")).exist());
    // child() looks one level down only: b lies inside a, so the root does not find it, and c does
    // not find its own sibling a.
    EXPECT_FALSE(doc.child(u8s("b")).exist());
    EXPECT_FALSE(doc.child(u8s("c")).child(u8s("a")).exist());

    // The explicit length of 13 keeps the NUL and the 8 characters after it in the string. The
    // unfinished tag behind the NUL would be refused if it were parsed, so reading has to end at
    // the NUL.
    EXPECT_TRUE(parse_xml(std::string("<a/>\0<garbage", 13)).child(u8s("a")).exist());
    // 128 levels is the deepest nesting accepted, reached here by 128 elements and on the next
    // line by 127 elements plus a leaf. One more level is refused.
    EXPECT_TRUE(at(parse_xml(nested(128, "")), {"e0", "e1"}).exist());
    EXPECT_TRUE(parse_xml(nested(127, "<leaf/>")).exist());
}

TEST(XmlParser, ReadsLeafValuesWithDefaults) {
    const XmlParser doc =
        parse_xml("<s><k v=\"7\"/><two a=\"1\" b=\"2\"/><t v=\"TRUE\"/><y v=\"yes\"/><one v=\"1\"/>"
                  "<bad v=\"12abc\"/><closed v=\"9\"></closed><none/><p><q v=\"3\"/></p>"
                  "<k v=\"8\"/></s>");
    const XmlParser s = doc.child(u8s("s"));
    // The element s holds two k leaves, 7 and 8, and the first one is read.
    EXPECT_EQ(s.child(u8s("k")).value<std::int64_t>(0), 7);
    EXPECT_EQ(attribute_of(s.child(u8s("k")), "v"), "7");
    EXPECT_FALSE(s.child(u8s("q")).exist());
    EXPECT_EQ(s.child(u8s("q")).value<std::int64_t>(5), 5);
    EXPECT_EQ(at(doc, {"s", "missing", "deeper"}).value<std::int64_t>(4), 4);

    const XmlParser two = s.child(u8s("two"));
    // Without a default, value() insists on exactly one attribute and fails on two. The form with
    // a default returns that default for the same element instead of failing.
    EXPECT_EQ(failed_expression([&] { two.value(); }),
              "mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1");
    EXPECT_TRUE(two.value<bool>(true));
    EXPECT_EQ(failed_expression([&] { s.child(u8s("none")).value(); }),
              "mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1");
    // p breaks both conditions, as it has a child and no attribute. The reported text shows that
    // the children are checked before the attributes.
    EXPECT_EQ(failed_expression([&] { s.child(u8s("p")).value(); }),
              "mHeap.to ()[mIndex].mMemberSet.size () == 0");
    EXPECT_EQ(s.child(u8s("p")).value<std::int64_t>(6), 6);
    EXPECT_EQ(s.child(u8s("closed")).value<std::int64_t>(0), 9);

    // Upper case "TRUE" reads as true, but "yes" and "1" do not. Likewise "12abc" does not read as
    // its leading 12.
    EXPECT_TRUE(s.child(u8s("t")).value<bool>(false));
    EXPECT_FALSE(s.child(u8s("y")).value<bool>(false));
    EXPECT_FALSE(s.child(u8s("one")).value<bool>(false));
    EXPECT_EQ(s.child(u8s("bad")).value<std::int64_t>(0), 0);
    // v is an attribute of k, not a child, so it cannot be reached with child().
    EXPECT_FALSE(s.child(u8s("k")).child(u8s("v")).exist());

    // A default-constructed handle refers to no document. Looking up children, attributes and
    // values with a default still works on it, but name() and value() without a default require an
    // existing node.
    const XmlParser none;
    EXPECT_FALSE(none.exist());
    EXPECT_FALSE(none.child(u8s("s")).mHeap.exist());
    EXPECT_EQ(attribute_of(none, "v"), "");
    EXPECT_EQ(none.value<std::int64_t>(3), 3);
    EXPECT_EQ(failed_expression([&] { none.name(); }), "exist ()");
    EXPECT_EQ(failed_expression([&] { none.value(); }), "exist ()");
}

// The merged document of these texts; each contributes its top-level element "_Vexlo".
XmlParser merge(const std::vector<std::string> &texts) {
    // The position in the array is the precedence, with index 0 strongest. The parsed document is
    // a temporary, so the handle stored here has to keep its tree alive after that document is
    // gone. A text without "_Vexlo" leaves a handle that does not exist.
    Array<XmlParser> sources(std::int64_t(texts.size()));
    for (std::size_t i = 0; i < texts.size(); i++)
        sources[std::int64_t(i)] = parse_xml(texts[i]).child(u8s("_Vexlo"));
    return XmlParser(sources);
}

TEST(XmlMerge, EarlierSourcesWinUnderObjects) {
    // Objects of one name join recursively, and the earliest source wins for attributes as well as
    // leaves. So a stays 1 against 2, b comes from the second text, the buffer size stays 1024
    // against 4096, and mIgnoreCaptureData is true from the second text although the third says
    // false.
    const XmlParser merged = merge(
        {"<_Vexlo type=\"object\" a=\"1\"><SplitProcess type=\"object\"><mFileWriterBufferSize v=\"1024\"/>"
         "</SplitProcess></_Vexlo>",
         "<_Vexlo type=\"object\" a=\"2\" b=\"x\"><SplitProcess type=\"object\">"
         "<mFileWriterBufferSize v=\"4096\"/><mIgnoreCaptureData v=\"true\"/></SplitProcess>"
         "<FusionProcess/></_Vexlo>",
         "<_Vexlo type=\"object\"><SplitProcess type=\"object\"><mSkipSplitDataJson v=\"TRUE\"/>"
         "<mIgnoreCaptureData v=\"false\"/></SplitProcess></_Vexlo>"});
    const XmlParser vexlo = merged.child(u8s("_Vexlo"));
    EXPECT_EQ(attribute_of(vexlo, "type"), "object");
    EXPECT_EQ(attribute_of(vexlo, "a"), "1");
    EXPECT_EQ(attribute_of(vexlo, "b"), "x");
    const XmlParser split = vexlo.child(u8s("SplitProcess"));
    EXPECT_EQ(split.child(u8s("mFileWriterBufferSize")).value<std::int64_t>(0), 1024);
    EXPECT_TRUE(split.child(u8s("mIgnoreCaptureData")).value<bool>(false));
    EXPECT_TRUE(split.child(u8s("mSkipSplitDataJson")).value<bool>(false));
    EXPECT_TRUE(vexlo.child(u8s("FusionProcess")).exist());
    // Merging puts a new unnamed root above the sources, so paths into the result start at
    // "_Vexlo".
    EXPECT_FALSE(merged.child(u8s("SplitProcess")).exist());
    EXPECT_EQ(text_of(merged.name()), "");
}

TEST(XmlMerge, TablesKeepEveryChildAndFindTheFirst) {
    const XmlParser merged = merge({"<_Vexlo><SplitProcess><a v=\"1\"/></SplitProcess></_Vexlo>",
                                    "<_Vexlo><SplitProcess><a v=\"2\"/><b v=\"3\"/></SplitProcess>"
                                    "<FusionProcess><c v=\"4\"/></FusionProcess></_Vexlo>"});
    EXPECT_EQ(at(merged, {"_Vexlo", "SplitProcess", "a"}).value<std::int64_t>(0), 1);
    // In an untyped parent the two SplitProcess elements stay separate. The lookup stops at the
    // first one, which has only a, so the b of the second text is out of reach.
    EXPECT_FALSE(at(merged, {"_Vexlo", "SplitProcess", "b"}).exist());
    EXPECT_EQ(at(merged, {"_Vexlo", "FusionProcess", "c"}).value<std::int64_t>(0), 4);

    // One source: children of one name under an object join even within it.
    const XmlParser single = merge({"<_Vexlo type=\"object\"><P type=\"object\"><a v=\"1\"/></P>"
                                    "<P type=\"object\"><a v=\"2\"/><b v=\"3\"/></P></_Vexlo>"});
    EXPECT_EQ(at(single, {"_Vexlo", "P", "a"}).value<std::int64_t>(0), 1);
    EXPECT_EQ(at(single, {"_Vexlo", "P", "b"}).value<std::int64_t>(0), 3);

    // "table" and no type are one class: the two x join, and the table keeps both a.
    const XmlParser joined = merge({"<_Vexlo type=\"object\"><x type=\"table\"><a v=\"1\"/></x></_Vexlo>",
                                    "<_Vexlo type=\"object\"><x><a v=\"2\"/><b v=\"3\"/></x></_Vexlo>"});
    EXPECT_EQ(at(joined, {"_Vexlo", "x", "a"}).value<std::int64_t>(0), 1);
    EXPECT_EQ(at(joined, {"_Vexlo", "x", "b"}).value<std::int64_t>(0), 3);

    // A final node that occurs once merges its children as a table; an array may start with one.
    const XmlParser final_once =
        merge({"<_Vexlo type=\"object\"><x type=\"final\"><a v=\"1\"/><a v=\"2\"/></x>"
               "<list type=\"array\"><item type=\"final\" v=\"5\"/><item v=\"6\"/></list></_Vexlo>"});
    EXPECT_EQ(at(final_once, {"_Vexlo", "x", "a"}).value<std::int64_t>(0), 1);
    // The array keeps both items, and the lookup gives the first one, with 5.
    EXPECT_EQ(attribute_of(at(final_once, {"_Vexlo", "list", "item"}), "v"), "5");

    // A leaf that carries "type" besides its value, and two joined leaves whose value
    // attributes have different names, hold two attributes: they read as the default.
    const XmlParser leaves =
        merge({"<_Vexlo type=\"object\"><t type=\"table\" v=\"1\"/><j v=\"1\"/></_Vexlo>",
               "<_Vexlo type=\"object\"><j w=\"2\"/></_Vexlo>"});
    EXPECT_EQ(at(leaves, {"_Vexlo", "t"}).value<std::int64_t>(9), 9);
    EXPECT_EQ(at(leaves, {"_Vexlo", "j"}).value<std::int64_t>(9), 9);
    // The joined j holds v from the first text and w from the second. Neither is lost: both can be
    // read by name, although value() no longer has a single attribute to use.
    EXPECT_EQ(attribute_of(at(leaves, {"_Vexlo", "j"}), "w"), "2");
}

TEST(XmlMerge, TakesTheFollowingSiblingsAndSkipsMissingSources) {
    const XmlParser doc =
        parse_xml("<_Vexlo type=\"object\"><a v=\"1\"/></_Vexlo><other><b v=\"2\"/></other>");
    // Index 0 keeps its default handle and index 2 gets the result of a failed lookup. Both are
    // passed over, so only index 1 contributes.
    Array<XmlParser> sources(3);
    sources[1] = doc.child(u8s("_Vexlo"));
    sources[2] = doc.child(u8s("missing"));
    const XmlParser merged(sources);
    EXPECT_EQ(at(merged, {"_Vexlo", "a"}).value<std::int64_t>(0), 1);
    // "other" was never put into the array. It is merged because a source brings in the siblings
    // that follow its node, not just the node itself.
    EXPECT_EQ(at(merged, {"other", "b"}).value<std::int64_t>(0), 2);

    // With nothing to merge, whether from two empty handles or from an array of length 0, the
    // result is still an existing root without children, and reads below it give their defaults.
    const XmlParser empty(Array<XmlParser>(2));
    EXPECT_TRUE(empty.exist());
    EXPECT_FALSE(empty.child(u8s("_Vexlo")).exist());
    EXPECT_EQ(at(empty, {"_Vexlo", "SplitProcess", "k"}).value<std::int64_t>(11), 11);
    EXPECT_TRUE(XmlParser(Array<XmlParser>()).exist());
}

TEST(XmlMerge, RefusesClashingClasses) {
    // The words for "type" are case-sensitive, and an unknown one is refused. Nodes that meet must
    // have the same class, so an object does not join an untyped node. Final nodes are refused
    // even when both are final, by a separate condition. An array needs one child name throughout,
    // across sources too, and a final item may only come first in it.
    const struct {
        std::vector<std::string> texts;
        const char *expression;
    } kCases[] = {
        {{"<_Vexlo type=\"Object\"/>"}, "r1x.empty ()"},
        {{"<_Vexlo><x type=\"list\"/></_Vexlo>"}, "r1x.empty ()"},
        {{"<_Vexlo type=\"object\"/>", "<_Vexlo/>"}, "mFoundNode[ix].mClazz == r2x"},
        {{"<_Vexlo type=\"object\"><x type=\"final\"/></_Vexlo>",
          "<_Vexlo type=\"object\"><x type=\"final\"/></_Vexlo>"},
         "r2x != NODE_CLAZZ_FINAL"},
        {{"<_Vexlo type=\"object\"><x type=\"final\"/></_Vexlo>", "<_Vexlo type=\"object\"><x/></_Vexlo>"},
         "mFoundNode[ix].mClazz == r2x"},
        {{"<_Vexlo type=\"object\"><x type=\"table\"/><x type=\"object\"/></_Vexlo>"},
         "mFoundNode[ix].mClazz == r2x"},
        {{"<_Vexlo type=\"array\"><item/><item/><other/></_Vexlo>"}, "mFoundNode[ix].mName == r1x"},
        {{"<_Vexlo type=\"array\"><item/></_Vexlo>", "<_Vexlo type=\"array\"><thing/></_Vexlo>"},
         "mFoundNode[ix].mName == r1x"},
        {{"<_Vexlo type=\"array\"><item/><item type=\"final\"/></_Vexlo>"}, "r2x != NODE_CLAZZ_FINAL"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.texts[0]);
        // merge() must fail while it builds the document, before anything is read from it, so its
        // result is dropped.
        EXPECT_EQ(failed_expression([&] { merge(item.texts); }), item.expression);
    }
}

// The three setting folders of a run, in the order the loader reads them.
class SettingFolders {
public:
    SettingFolders() : mScratch() {
        // Only the folders are created here. No setting.xml exists until put() writes one, so a
        // folder left alone stands for a missing file.
        for (const char *folder : {"work", "current", "host"})
            std::filesystem::create_directory(mScratch.at(folder));
    }

    std::string path(const std::string &folder) const { return mScratch.at(folder + "/setting.xml"); }

    // Writing a folder's file again replaces its content, which the tests use to change one file
    // between merges. The method is const because only the disk changes.
    void put(const std::string &folder, const std::string &content) const {
        mScratch.put(folder + "/setting.xml", content);
    }

    // Each folder's "_Vexlo", merged; what the console printed meanwhile goes to printed.
    XmlParser merged(std::string &printed) const {
        // The array is declared outside the captured call because it is filled there and needed
        // afterwards. Merging happens after the capture has ended, so printed holds only what
        // loading the files wrote.
        Array<XmlParser> sources(3);
        printed = captured_output([&] {
            std::int64_t i = 0;
            // This order sets the precedence: work goes to index 0 and wins over current, which
            // wins over host.
            for (const char *folder : {"work", "current", "host"}) {
                const XmlParser doc = XmlParser::load_setting_file(String<char>(path(folder).c_str()));
                sources[i] = doc.child(u8s("_Vexlo"));
                i++;
            }
        });
        return XmlParser(sources);
    }

private:
    ScratchFolder mScratch;
};

// Shows that of three setting files the earliest folder's value wins, a setting only a later
// file gives is still found under objects, and a file that does not parse is skipped with one
// WARN line while a missing one is skipped silently.
TEST(XmlMerge, MergesTheSettingFilesOfThreeFolders) {
    const SettingFolders folders;
    folders.put("work", "<_Vexlo type=\"object\"><SplitProcess type=\"object\">"
                        "<mFileWriterBufferSize v=\"1024\"/></SplitProcess></_Vexlo>");
    folders.put("current", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<_Vexlo type=\"object\">"
                           "<SplitProcess type=\"object\"><mFileWriterBufferSize v=\"2048\"/>"
                           "<mIgnoreCaptureData v=\"true\"/></SplitProcess>"
                           "<FusionProcess type=\"final\"><x v=\"1\"/></FusionProcess></_Vexlo>");
    folders.put("host",
                "<_Vexlo type=\"object\"><SplitProcess type=\"object\"><mSkipSplitDataJson v=\"TRUE\"/>"
                "<mIgnoreCaptureData v=\"false\"/></SplitProcess></_Vexlo>");
    std::string printed;
    XmlParser merged = folders.merged(printed);
    // All three files parse, including the one with a declaration and a line break before its
    // root, so no warning is expected.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(at(merged, {"_Vexlo", "SplitProcess", "mFileWriterBufferSize"}).value<std::int64_t>(0), 1024);
    EXPECT_TRUE(at(merged, {"_Vexlo", "SplitProcess", "mIgnoreCaptureData"}).value<bool>(false));
    EXPECT_TRUE(at(merged, {"_Vexlo", "SplitProcess", "mSkipSplitDataJson"}).value<bool>(false));
    EXPECT_EQ(at(merged, {"_Vexlo", "FusionProcess", "x"}).value<std::int64_t>(0), 1);

    // SplitProcess is not closed before "_Vexlo" ends, so the whole file is dropped, not just the
    // broken element. mIgnoreCaptureData then comes from host as false, and the default of true
    // proves that it was really read. FusionProcess, given only by this file, disappears.
    folders.put("current", "<_Vexlo type=\"object\"><SplitProcess></_Vexlo>");
    merged = folders.merged(printed);
    EXPECT_EQ(printed, folders.path("current") + " : not a readable setting file, skipped\n");
    EXPECT_FALSE(at(merged, {"_Vexlo", "SplitProcess", "mIgnoreCaptureData"}).value<bool>(true));
    EXPECT_FALSE(at(merged, {"_Vexlo", "FusionProcess"}).exist());

    std::filesystem::remove(folders.path("work"));
    // One level beyond the limit of 128, so this file fails for its depth although its tags match.
    // The file in current is still the broken one and the one in work is gone, which leaves two
    // warnings in reading order and nothing to merge.
    folders.put("host", nested(129, ""));
    merged = folders.merged(printed);
    EXPECT_EQ(printed, folders.path("current") + " : not a readable setting file, skipped\n" +
                           folders.path("host") + " : not a readable setting file, skipped\n");
    EXPECT_FALSE(merged.child(u8s("_Vexlo")).exist());
    // No source is left, so the result is the default passed in.
    EXPECT_EQ(at(merged, {"_Vexlo", "SplitProcess", "mFileWriterBufferSize"}).value<std::int64_t>(268435456),
              268435456);
}

TEST(XmlMerge, SettingFilesJoinOnlyByTheirTypes) {
    const SettingFolders folders;
    // Without types "_Vexlo" is a table: the first file's process element is read whole.
    folders.put("work", "<_Vexlo><SplitProcess><a v=\"1\"/></SplitProcess></_Vexlo>");
    folders.put("current", "<_Vexlo><SplitProcess><a v=\"2\"/><b v=\"3\"/></SplitProcess></_Vexlo>");
    folders.put("host", "<_Vexlo><FusionProcess><c v=\"4\"/></FusionProcess></_Vexlo>");
    std::string printed;
    const XmlParser table = folders.merged(printed);
    EXPECT_EQ(at(table, {"_Vexlo", "SplitProcess", "a"}).value<std::int64_t>(0), 1);
    EXPECT_FALSE(at(table, {"_Vexlo", "SplitProcess", "b"}).exist());
    EXPECT_EQ(at(table, {"_Vexlo", "FusionProcess", "c"}).value<std::int64_t>(0), 4);

    // One file's "_Vexlo" an object, another's without a type: the classes clash.
    folders.put("work", "<_Vexlo type=\"object\"/>");
    // The files in current and host are still the untyped ones written above, so work's object
    // meets a table. Both files parse, so this is not skipped with a warning like a broken file:
    // the merge itself fails.
    EXPECT_EQ(failed_expression([&] { folders.merged(printed); }), "mFoundNode[ix].mClazz == r2x");
    folders.put("work", "<_Vexlo type=\"object\"><SplitProcess type=\"final\"/></_Vexlo>");
    folders.put("current", "<_Vexlo type=\"object\"><SplitProcess type=\"final\"/></_Vexlo>");
    // The host file also has to become an object here, otherwise its untyped "_Vexlo" would clash
    // with the others. This way the two final SplitProcess nodes are the only conflict.
    folders.put("host", "<_Vexlo type=\"object\"/>");
    EXPECT_EQ(failed_expression([&] { folders.merged(printed); }), "r2x != NODE_CLAZZ_FINAL");
    // The work file still has its final SplitProcess, yet the unknown word "Object" is what gets
    // reported: the type is validated before it is compared with the node already merged.
    folders.put("current", "<_Vexlo type=\"object\"><SplitProcess type=\"Object\"/></_Vexlo>");
    EXPECT_EQ(failed_expression([&] { folders.merged(printed); }), "r1x.empty ()");
}

} // namespace
