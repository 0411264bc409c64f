#pragma once
// Files and paths. Whole files are loaded and saved (a save replaces the old file only once the
// new one is complete), copied, moved, deleted, probed and listed, folders built
// (zano_filesystem_posix.cpp, the temporaries of saves and copies in zano_temporary_posix.cpp);
// path text is split, resolved and cut without touching the disk
// (zano_filesystem.cpp). Every system handle is owned by a UniqueRef with its release function.
//
// Paths are String<char> in the process code page; only the text before the first NUL counts.
// On input '\' separates like '/'; every path built here uses '/', and a folder path returned
// ends in '/'. Names are case-sensitive. Separators are whole characters: under a double-byte
// code page the byte after a lead byte never separates, whatever its value.
//
// Where the system refuses a call (open, read, write, link, rename, mkdir, ...), one ERROR line
// "<path> : <reason>" comes before the check fails, the reason in the system's own words. So it
// does where a call takes a missing entry for no error and the system refuses to say whether one
// is there (a folder on the way that cannot be searched, a link loop, a name too long): a file the
// user cannot see is not a file that is absent.

#include "zano_extend.hpp"
#include "zano_stream.hpp"

#include <cstdint>

namespace ZANO {

class FileSystemProc {
public:
    // The whole content of an existing regular file. Fails "me != nullptr" when it cannot be
    // opened, "r2x >= 0 && r2x < load_file_size ()" when it is too large.
    static Buffer<STRU8, ARGC<-2>> load_file(const String<char> &path);

    // The first len bytes of an existing regular file, or all of it when it is shorter: a
    // file's header at the cost of its header. Fails as load_file does, and "len >= 0".
    static Buffer<STRU8, ARGC<-2>> load_file_head(const String<char> &path, std::int64_t len);
    // The same read into the len units at into, for a caller whose header fits on its stack: the
    // count read.
    static std::int64_t load_file_head(const String<char> &path, STRU8 *into, std::int64_t len);

    // Replaces the file by exactly data; a file that holds exactly data already is left as it
    // is. The new content is written to a fresh file in the same folder, without a name until
    // it is whole, then put in place of the target; it keeps the old file's permissions. On
    // any failure, and when the process dies at any point, the old file stays whole and no
    // temporary stays behind beyond the next run. A temporary that needs a name, for the
    // rename or where the file system takes no unnamed files, is ".~zano-<pid>-<n>.locked.tmp",
    // locked by its writer while it is open; those it can open and no live process holds,
    // whatever their number, and the ".~zano-<pid>-<n>.tmp" of earlier builds whose process has
    // ended, are removed from the folder by the process's first save or copy there. Fails
    // "me != nullptr" when the folder takes no new file or the old file is read-only.
    static void save_file(const String<char> &path, const Buffer<STRU8, ARGC<-4>> &data);

    // A new file at dst with src's content. dst must not exist ("!r1x"); a missing source copies
    // nothing and is no error, one the system hides fails as find_file_or_refuse does; an existing
    // source that does not become dst fails "copied", and then no part of dst is left.
    static void copy_file(const String<char> &dst, const String<char> &src);

    // dst replaced by a copy of src, made aside and put over dst once whole: the old dst stays
    // until then, and stays whole when the copy fails ("copied"). A missing source copies
    // nothing and is no error; one the system hides fails as find_file_or_refuse does.
    static void replace_by_copy(const String<char> &dst, const String<char> &src);

    // Replaces dst by src, in one step: a move that fails ("moved") leaves both as they were. A
    // missing source moves nothing and is no error, but dst is deleted, and must then be gone
    // ("!r1x"); one the system hides is named with its reason and fails "found_or_absent" before
    // dst is touched. Moves across file systems copy aside and put the copy over dst once whole
    // (failing as replace_by_copy does), then delete the source.
    static void move_file(const String<char> &dst, const String<char> &src);

    // Deletes a file if it can; a missing or undeletable file is left as it is.
    static void erase_file(const String<char> &path);

    // Deletes a file; a missing one is no error. An entry that stays fails "file_removed".
    static void remove_file(const String<char> &path);

    // An existing entry that is not a folder.
    [[nodiscard]] static bool find_file(const String<char> &path);

    // find_file for a caller that takes a missing file for a default (no list, no optional
    // image): false where nothing is there (no entry, or a file on the way) or a folder stands.
    // Where the system refuses to look (as find_refusal tells), one ERROR line "<path> :
    // <reason>", then "found_or_absent" fails. One system call, as find_file.
    [[nodiscard]] static bool find_file_or_refuse(const String<char> &path);

    // Why the file at path cannot be loaded, in the words load_file reports it with: the
    // system's reason where it refuses the open, "not a regular file" for a folder or another
    // entry without content; null for a regular file that opens. Nothing is printed: for
    // callers that meet a failure elsewhere (a decoder that read nothing) and name its cause.
    [[nodiscard]] static const char *read_refusal(const String<char> &path);

    // An existing regular file that holds no byte, links followed; false for anything else, and
    // where the system refuses to look. For the console's log, which keeps no empty file as the
    // earlier log: it removes the name instead.
    [[nodiscard]] static bool find_empty_file(const String<char> &path);

    // Why the entry at path could not be taken out of its folder, by a move or a removal, nor
    // replaced by a move, in words that follow its name: "is a folder" (a move of files neither
    // moves a folder nor replaces one), "is in an append-only folder", "is another user's, in a
    // sticky folder" (where the user owns neither it nor the folder and has no capability that
    // lifts the rule, as the superuser has), "is append-only", "is immutable". Null where it may
    // go, and where nothing is there, or the system hides what is (find_refusal tells that). The
    // entry itself counts, a link not followed; nothing is moved, nothing printed. For the host,
    // which must know before a run that the log's rotation can move the log's two files; the
    // write permission of the folder, which a move needs too, new_file_refusal tests.
    [[nodiscard]] static const char *move_refusal(const String<char> &path);

    // An existing folder.
    [[nodiscard]] static bool find_directory(const String<char> &path);

    // Why find_file and find_directory cannot tell what path names: the system's reason where it
    // refuses to look ("Permission denied" for a folder on the way that cannot be searched); null
    // where path names an entry, and where it names none (nothing there, or a file on the way).
    // Nothing is printed: for callers that take a missing entry for a default, and must not take
    // one the system hides for missing.
    [[nodiscard]] static const char *find_refusal(const String<char> &path);

    // Both paths name the same file (same device and file number); false when either cannot
    // be reached or names a folder.
    [[nodiscard]] static bool identical_file(const String<char> &a, const String<char> &b);

    // The folder and every missing parent. Fails "folder_built" when the folder does not
    // exist at the end.
    static void build_directory(const String<char> &path);

    // Whether a new file can be made in the folder. Unlike the other probes it makes what it
    // probes: the folder, with every missing parent, as build_directory makes it. Null when a
    // file can be made, else why not, in the system's words of the first call that refused
    // (making a level: "Permission denied" under a parent that cannot be written; else making
    // the file). The probe takes the steps of a save (the sweep of the folder's dead temporaries
    // included) and leaves nothing but the folders it made; nothing is printed. For a caller
    // that must know before it starts whether it can write there, as the host for its log. A
    // path build_directory refuses as text (two separators in a row) fails as there, and so
    // does a relative one whose resolving reads a current folder that cannot be read.
    [[nodiscard]] static const char *new_file_refusal(const String<char> &folder);

    // Appends the full paths of folder's entries, files to one deque and folders to the other,
    // each sorted by byte order of the names so "the first file" is the same on every machine.
    // A missing folder adds nothing; one the system refuses to list (no read permission, a folder
    // on the way that cannot be searched, a link loop) is named "<folder> : <reason>" and fails
    // "found_or_absent". Sub-folders are not entered.
    static void enum_directory(const String<char> &folder, Deque<String<char>> &files,
                               Deque<String<char>> &folders);

    // The exclusive bound of the size of a file read whole and of a buffer written whole.
    static constexpr std::int64_t load_file_size() noexcept { return 0xFFFFFFFE; }

    // The components of a path, from the root on; nothing is resolved. Two separators in a row
    // fail "rbx == r1x.varify_ending_item ()".
    static Deque<String<char>> decouple_path_name(const String<char> &path);

    // The path with "." and ".." resolved, joined with '/' and ending in '/'. A path that
    // begins with "." or ".." is resolved against the current folder; a leading '/' is kept,
    // and ".." never climbs above it. Any other relative path stays relative, but one that
    // climbs back to where it began ("a/..") is the current folder, as "." is. ".." takes away
    // the component before it in the text, whatever it names: a link is not followed back.
    // Reading the current folder fails as working_path does.
    static String<char> absolute_path(const String<char> &path);

    // The text after the last separator; empty for a path ending in one.
    static String<char> path_name(const String<char> &path);

    // The text before the last separator; empty without one or with one only at the start.
    static String<char> path_folder(const String<char> &path);

    // The current folder, ending in '/'. Fails "current_folder_read" when it cannot be read.
    static String<char> working_path();

    // Why working_path cannot read the current folder (a folder removed since it was entered:
    // "No such file or directory"); null where it can. Nothing is printed.
    [[nodiscard]] static const char *current_folder_refusal();

    // Names read from an input file, in UTF-8 as the document spells them, that become part of a
    // path: each is refused, with an ERROR line naming the input file and the name, in the first
    // of these that holds:
    // - bytes that are not well-formed UTF-8, which the conversion to the process code page would
    //   read loosely into another name: "<input file> : the name '<name>' is not UTF-8", then
    //   "name_is_utf8" fails;
    // - a character the code page lacks, which the conversion would drop or replace by a best-fit
    //   neighbour (code page 936 writes 'a' for U+00E2), so that the name would look up another
    //   file: "... holds a character the locale's code page lacks", then "name_in_code_page";
    // - a name that leaves the folder it is meant for: absolute, a drive prefix ("C:"), a ".."
    //   component ('\' counting as '/'), and for check_inner_name any separator at all: "...
    //   leaves its folder", then "name_stays_inside".
    // The name is shown as StringProc::shown_u8s_as shows it. Call them before the first file is
    // touched. An ASCII name, as nearly every name is, is checked in place: the view of the
    // units a document holds spares a copy.
    static void check_inner_path(const String<char> &input_file, const Buffer<STRU8, ARGC<-4>> &name);
    static void check_inner_path(const String<char> &input_file, const String<STRU8> &name);
    // The name in the process code page, once checked.
    static String<char> check_inner_name(const String<char> &input_file, const String<STRU8> &name);

    // The first refusal alone, for an id that picks out what the document names by its bytes
    // and never becomes part of a path.
    static void check_utf8_name(const String<char> &input_file, const String<STRU8> &name);

private:
    // The first two refusals; the name in the code page.
    static String<char> narrow_name(const String<char> &input_file, const String<STRU8> &name);
    // The whole check of an ASCII name; false, with nothing checked, for any other.
    [[nodiscard]] static bool check_ascii_path(const String<char> &input_file,
                                               const Buffer<STRU8, ARGC<-4>> &name);
    static void check_input_name(const String<char> &input_file, const String<char> &name, bool single);
};

// While one lives, the file calls of this thread print no ERROR line of their own: for callers
// that handle a failure themselves, as the console's log does.
class QuietFileErrors {
public:
    QuietFileErrors() noexcept;
    ~QuietFileErrors() noexcept;
    QuietFileErrors(const QuietFileErrors &) = delete;
    QuietFileErrors &operator=(const QuietFileErrors &) = delete;
};

namespace Private {
// The path as the system takes it: the text before the first NUL, each separator a '/'.
String<char> native_path(const String<char> &path);
} // namespace Private

// An open file with a read position at its start and an append position at its end. Other
// openers may read and append at the same time; each append through a stream holds the file's
// lock (advisory: an opener that takes none is not kept out).
class StreamLoader {
public:
    class Abstract : public Interface {
    public:
        virtual void read(const Buffer<STRU8, ARGC<-5>> &data) = 0;
        virtual void write(const Buffer<STRU8, ARGC<-4>> &data) = 0;
        virtual void flush() = 0;
    };

    struct Private {
        class Implement;
    };

    // Opens the file for appending, once, creating it when missing. Fails "me != nullptr" when it
    // cannot.
    explicit StreamLoader(const String<char> &path);

    // One owner per open file: the console keeps its stream in a holder that never copies.
    StreamLoader(const StreamLoader &) = delete;
    StreamLoader &operator=(const StreamLoader &) = delete;

    // Fills data from the read position; what lies beyond the end of the file reads as zeros, and
    // so does all of it where the file may not be read.
    void read(const Buffer<STRU8, ARGC<-5>> &data);

    // Appends all of data, or nothing: a short or failed write fails "r2x == data.size ()", and
    // the part that reached the file is taken back, unless another opener has appended after it.
    // Its ERROR line names the file by its path from the root, as the system names the open
    // file: the stream keeps no path, and its one user, the console, knows its log's.
    void write(const Buffer<STRU8, ARGC<-4>> &data);

    // Asks the system to write the appended data through to the disk.
    void flush();

private:
    StrongRef<Abstract> mThis;
};

} // namespace ZANO
