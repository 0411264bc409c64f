#pragma once
// The split toolkit: what a variant of any group builds on, whatever its capture. The capture
// description and the one place where names from it become paths, the capture header, point keys
// and window positions, the calibration lookup by an image's size, the split task written from a
// block table, and the check that capture files are there. It includes nothing of one group.
//
// A new group's frame includes this file (and TaskFileWriter.hpp through it) and derives from
// SplitProcess::Private::VariantFrame<ARG>:
//     template <class ARG> class DepthFrame : public SplitProcess::Private::VariantFrame<ARG> { ... };
// Its records are structs of its own (or derived from its group's templates), so that every
// variant keeps types of its own; its nodes are structs whose constructors declare what they
// read with tree.stack and register one body with tree.then, the body printing the node's name
// first. Bodies that differ per variant only in a text take the text as a parameter: the node
// name (SplitNodeProc::copy_capture_file), the failure texts (POINT_KEY_CHECKS), the block table
// (write_split_data_json). Every JSON file is written with TaskFileWriter.

#include "FileCheckRun.hpp"
#include "SplitProcess.hpp"
#include "TaskFileWriter.hpp"

#include <cstdint>

namespace QORAL {

// The capture description "capture/data.zunth" of one run, loaded and parsed once.
class CaptureDescription {
public:
    using TEXT = ZANO::String<ZANO::STRU8>;

    // A missing or unreadable file fails in the load, a text that is no JSON in the parser.
    explicit CaptureDescription(const ZANO::String<char> &working_path);

    const ZANO::JsonParser &root() const noexcept { return mRoot; }

    // The file of the capture that entry's key names: "capture/" and the name, a UTF-8 path
    // relative to the working folder ("capture/" alone for an absent name). A name that would
    // leave "capture/" prints an ERROR line naming the description and the name, and fails
    // "name_stays_inside".
    TEXT capture_file(const ZANO::JsonParser &entry, const ZANO::Plain<ZANO::STRU8> &key) const;

    // Exactly size entries: the first elements of the list, then absent entries. Elements past
    // them are never read; a member that is no array reads as one without elements.
    static ZANO::Array<ZANO::JsonParser> window(const ZANO::JsonParser &list, const std::int64_t &size);

    // The working path followed by a UTF-8 path relative to it.
    ZANO::String<char> in_working_path(const TEXT &relative) const;

    const ZANO::String<char> &working_path() const noexcept { return mWorkingPath; }

    // The working path followed by "capture/data.zunth".
    const ZANO::String<char> &path() const noexcept { return mPath; }

private:
    ZANO::String<char> mWorkingPath;
    ZANO::String<char> mPath;
    ZANO::JsonParser mRoot;
};

class SplitToolkit {
public:
    using SHARED = SplitProcess::Private::Implement<ZANO::ARGC<0>>;
    using TEXT = ZANO::String<ZANO::STRU8>;
    template <std::int64_t N> using TEXTS = ZANO::Array<TEXT, ZANO::ARGC<N>>;

    // ---- Tables.

    // One block of "caches/split_data.json": a block with a pelta type is a "Common" block whose
    // first member is "pelta_type"; any other is a stage block, whose last member is "default".
    struct SPLIT_BLOCK {
        ZANO::Plain<char> mName;
        ZANO::Plain<char> mPeltaType;
    };

    // A first source's pixel size and the calibration file it takes.
    struct CALIBRATION {
        std::int64_t mCX;
        std::int64_t mCY;
        ZANO::Plain<char> mConfig;
    };

    // ---- The capture.

    // The capture's "name", camera "type" and "resolution" (the text "0" when absent) into the
    // record's mCaptureName, mCameraType and mResolution.
    template <class CAPTURE> static void read_capture_header(const ZANO::JsonParser &root, CAPTURE &capture) {
        using ZANO::operator""_u8;
        capture.mCaptureName = root.child("name"_u8).value(TEXT());
        capture.mCameraType = root.child("cam"_u8).child("type"_u8).value(TEXT());
        capture.mResolution = root.child("resolution"_u8).value(ZANO::String<char>("0"));
    }

    // The elements of the root's member key; none when it is no array.
    static ZANO::Array<ZANO::JsonParser> list_of(const ZANO::JsonParser &root,
                                                 const ZANO::Plain<ZANO::STRU8> &key);

    // One capture point while its records are filled: the description, the point, its "imgs"
    // window and its "hdr" (0 when absent or not an integer).
    struct CAPTURE_POINT {
        const CaptureDescription &mDescription;
        const ZANO::JsonParser &mPoint;
        const ZANO::Array<ZANO::JsonParser> &mImgs;
        std::int64_t mHdr;

        // "capture/" and the name of window entry j. A position outside the window fails
        // "index >= 0 && index < size ()"; a name that leaves "capture/" is refused.
        TEXT file(const std::int64_t &j) const;
    };

    // A window position base + step * k, or -1 (outside every window) when it overflows.
    static std::int64_t window_position(const std::int64_t &base, const std::int64_t &step,
                                        const std::int64_t &k) noexcept;

    // The ERROR line "<description> : the point '<name>' has <n> of the <needed> "imgs" entries
    // it needs" when the point's list is shorter than the first needed entries of its window
    // (the window's size at most). The reader names each entry the list lacks "capture/" alone,
    // which the file check that meets it first refuses later: nothing fails here.
    static void check_entry_count(const CAPTURE_POINT &point, const std::int64_t &needed);

    // The calibration file of a first view: the first row of table that source's pixel size
    // matches, the size read from the image's header. A size the table lacks prints "bad
    // resolution : " with the path and fails "false"; a file that is no image fails in the loader.
    // tested: the caller has just found the file (ConsistencyProc::check_file_existance), which
    // is then not tested again.
    template <std::int64_t N>
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION (&table)[N],
                               const bool &tested = false) {
        return calibration_of(path, &table[0], N, tested);
    }
    static TEXT calibration_of(const ZANO::String<char> &path, const CALIBRATION *const &table,
                               const std::int64_t &count, const bool &tested);

    // The three checks of a point's key. Their failure texts name registers of their own, which
    // differ between variants: a variant whose texts differ passes its own checks, each a
    // function with a parameter of the register's name,
    //     {[](const std::int64_t &r10x) { dynamic_assert(r10x != VAR_NONE); }, ...}.
    struct POINT_KEY_CHECKS {
        void (*mIndexGiven)(const std::int64_t &index);
        void (*mNameGiven)(const TEXT &name);
        void (*mNameNew)(const std::int64_t &position);
    };

    // The point's "index", and its "name" entered in the point index for views ix and ix + 1.
    // Fails by checks for an absent "index" or -1, an empty name and a name already entered.
    static std::int64_t read_point_key(const ZANO::JsonParser &point,
                                       ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> &index,
                                       ZANO::Set<TEXT> &names, const std::int64_t &ix,
                                       const POINT_KEY_CHECKS &checks);

    // read_point_key with the texts of most variants: "r8x != VAR_NONE", "!r9x.empty ()" and
    // "jx == VAR_NONE".
    static std::int64_t read_point_key(const ZANO::JsonParser &point,
                                       ZANO::ArrayList<ZANO::Array<std::int64_t, ZANO::ARGC<2>>> &index,
                                       ZANO::Set<TEXT> &names, const std::int64_t &ix);

    // The decimal text of a view's index; the next index of the largest one fails "next_view_fits".
    static TEXT view_name(const std::int64_t &index, const std::int64_t &offset);

    // prefix, text and suffix in a string of exactly their length: records keep thousands of
    // paths, and a built string holds the builder's whole buffer.
    static TEXT join(const ZANO::Plain<char> &prefix, const TEXT &text, const ZANO::Plain<char> &suffix);
    static TEXT join(const ZANO::Plain<char> &prefix, const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> &text,
                     const ZANO::Plain<char> &suffix);

    // ---- Bodies. Each prints node_name first: the node it serves, by default the node that
    // registers it in the panoramic variants.

    // "caches/split_data.json" of the blocks in table order, unless it is to be skipped. more
    // writes a block's own members: after "pelta_type" in a "Common" block, before "default" in
    // a stage block.
    template <std::int64_t N, class MORE>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                      MORE &&more, const ZANO::Plain<char> &node_name = "ACT_mSplitDataJson");

    template <std::int64_t N>
    static void write_split_data_json(const ZANO::String<char> &working_path,
                                      const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N]) {
        write_split_data_json(working_path, setting, blocks, [](TaskFileWriter &, const SPLIT_BLOCK &) {});
    }

    // The capture files a node tests, each the working path followed by a UTF-8 path relative to
    // it, gathered and then tested together in the order added (FileCheckBatch):
    // the first missing one stops the run with "missing file : ". A scene of thousands of points
    // tests tens of thousands of them.
    class CaptureFileChecks {
    public:
        explicit CaptureFileChecks(const ZANO::String<char> &working_path)
            : mWorkingPath(working_path), mPath(), mBatch() {}

        void add(const TEXT &relative);
        void run() { mBatch.run(); }

    private:
        const ZANO::String<char> &mWorkingPath;
        // Each path is joined here before the batch takes its copy.
        ZANO::String<char> mPath;
        FileCheckBatch mBatch;
    };
};

// ---------------------------------------------------------------------------------------------
// The template bodies

template <std::int64_t N, class MORE>
void SplitToolkit::write_split_data_json(const ZANO::String<char> &working_path,
                                         const SHARED::CON_mSetting &setting, const SPLIT_BLOCK (&blocks)[N],
                                         MORE &&more, const ZANO::Plain<char> &node_name) {
    ConsoleProc::info(node_name);
    if (setting.mSkipSplitDataJson)
        return;
    TaskFileWriter writer(setting.mFileWriterBufferSize);
    for (const SPLIT_BLOCK &block : blocks) {
        writer.open_object(block.mName);
        if (block.mPeltaType.size() > 0) {
            writer.text_member("pelta_type", TEXT(block.mPeltaType));
            more(writer, block);
        } else {
            more(writer, block);
            writer.key("default");
            writer.null();
        }
        writer.close_object();
    }
    writer.save(ZANO::String<char>::make(working_path, "caches/split_data.json"));
}

} // namespace QORAL
