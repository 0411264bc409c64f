#pragma once
// What a host sees of libQORAL_Split.so: the process interface and the two factories, the only
// symbols the library exports. A host loads the library, calls a factory, then initialize with a
// scene's working folder and execute, and drops the reference; every failure reaches it as
// ZANO::Exception.

#include "zano_extend.hpp"
#include "zano_string.hpp"

namespace QORAL {

class Process : public ZANO::Interface {
public:
    // Binds the process to the working folder (narrow text in the process code page). '\\'
    // separates as '/' does, on every platform: "a\\b" is the folder b in a. The path must not end
    // in a separator: the folder's name is its last component, and "scene/" gives an empty one,
    // which fails `!mWorkingName.empty ()` before anything is read or written. Nor may it hold two
    // separators in a row ("a//b"), which fails `rbx == r1x.varify_ending_item ()`. "." and ".."
    // are resolved in the text, a link before ".." not followed back, and a relative path that
    // climbs back to where it began ("a/..") is the current folder, as "." is. The qoral command
    // takes each run of separators as one and strips those at the end before it calls this;
    // another host must do so itself.
    virtual void initialize(const ZANO::String<char> &path) = 0;

    // Performs the run.
    virtual void execute() = 0;
};

// Each call makes a new, independent process; neither reads, prints or keeps anything.
ZANO::StrongRef<Process> create_SplitProcess();
ZANO::StrongRef<Process> create_FusionProcess();

// The factories' exported names, for a host that finds them with dlsym.
inline constexpr const char *kCreateSplitProcessSymbol = "_ZN5QORAL19create_SplitProcessEv";
inline constexpr const char *kCreateFusionProcessSymbol = "_ZN5QORAL20create_FusionProcessEv";

} // namespace QORAL
