#pragma once
// Private to the POSIX file calls: the steps of the temporaries' protocol that a save or a copy
// takes, and the probe of a folder for a new file that takes the first of them.
// zano_temporary_posix.cpp tells the whole protocol and keeps its mechanics.

#include "zano_filesystem.hpp"

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace ZANO {
namespace Private {

// How a pending file goes to its target, and what the caller knows of the target.
enum class Replace {
    // Only where no file is: a target that exists stays, and the call fails.
    KeepExisting,
    // Over the target, which the caller has just seen absent: the file is linked there without
    // a name of its own on the way, and renamed over a target that has come since.
    Absent,
    // Over the target, which stays whole until the new file takes its place.
    Existing,
};

// Step one of every save and copy: the temporaries that processes which no longer run left in
// the folder of target go, once per folder and process.
void sweep_folder_of(const String<char> &target);

// A fresh file beside a target, or in the folder the probe tests (new_file_probe), locked while
// it is open, and removed again unless it has been placed on the target: a failure on the way
// leaves the target as it was.
class PendingFile {
public:
    // The file is made in the folder of target and gets mode's permission bits; name is the
    // caller's path, under which a refused unnamed file is reported (a named one that cannot be
    // made is reported under its own name). A refusal leaves the descriptor at -1.
    PendingFile(const String<char> &name, const String<char> &target, mode_t mode);

    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    ~PendingFile() noexcept;

    const UniqueRef<int> &descriptor() const noexcept { return mDescriptor; }

    // The system's reason (an errno) where the file could not be made, 0 where it was.
    int refusal() const noexcept { return mRefusal; }

    // Gives the file the permission bits of one whose place or content it takes, unless it was
    // made with them: the bits the umask took, or those beyond the permissions.
    void take_mode(mode_t mode) const noexcept;

    // Puts the file at target as replace says. A refusal is reported.
    [[nodiscard]] bool place(const String<char> &target, const Replace replace) noexcept;

private:
    // The form the probe takes: the file is made in folder, formed already as the folder of a
    // target is, and never placed. Its tag is known to the temporaries' file alone.
    struct FORMED_FOLDER;
    PendingFile(const String<char> &name, const String<char> &folder, mode_t mode, const FORMED_FOLDER &);
    friend int new_file_probe(const String<char> &name, const String<char> &folder);

    void write_out_large() const noexcept;
    static std::int64_t next_serial() noexcept;
    String<char> temporary_name(std::int64_t attempt) const;
    UniqueRef<int> create_named(mode_t mode);
    bool names_descriptor(int fd) const;
    bool link_named(const std::string &source);
    void report_without_name(int code);

    String<char> mName;
    String<char> mFolder;
    String<char> mPath;
    UniqueRef<int> mDescriptor;
    int mRefusal;
    bool mPlaced;
};

// The probe of folder (a native path) for a new file, by the first steps of a save there: the
// folder swept, then a pending file made and never placed. The system's reason (an errno) where
// no file can be made, 0 where one can.
[[nodiscard]] int new_file_probe(const String<char> &name, const String<char> &folder);

// Copies src beside dst and puts the copy at dst once whole, as replace says (Replace::Existing:
// over an old dst, which stays until then). False after a reported failure.
[[nodiscard]] bool copy_aside(const String<char> &dst, const String<char> &src, const Replace replace);

} // namespace Private
} // namespace ZANO
