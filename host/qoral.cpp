// qoral: the host program's stand-in. It loads libQORAL_Split.so from its own folder as the real
// host does, makes one process through the library's factory, runs it on a scene folder and
// reports how the run ended. It prints nothing on standard output but its usage: the console
// lines are the library's.
#include "ConsoleProc.hpp"
#include "Process.hpp"
#include "zano_debugger.hpp"
#include "zano_filesystem.hpp"
#include "zano_runtime.hpp"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace {

constexpr const char kUsage[] =
    "usage: qoral [--log DIR] split FOLDER\n"
    "       qoral [--log DIR] fusion FOLDER\n"
    "\n"
    "Runs the split or the fusion process of libQORAL_Split.so (found beside qoral)\n"
    "on the scene in FOLDER. The process is passed FOLDER with '.' and '..' resolved\n"
    "in the text (from the current folder where FOLDER begins with them), each run\n"
    "of separators taken as one and none at its end. '\\' separates as '/' does.\n"
    "\n"
    "  --log DIR   also write the console lines to DIR/console.log\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status: 0 when the run ended, 1 when it failed, 2 for bad usage.\n";

constexpr int kRunEnded = 0;
constexpr int kRunFailed = 1;
constexpr int kBadUsage = 2;

// FOLDER and DIR as the user typed them, for the lines that refuse them; each is tidied and
// resolved where it is used.
struct ARGUMENTS {
    std::string mProcess;
    std::string mFolder;
    // Empty without --log: an empty DIR is bad usage.
    std::string mLogFolder;
    bool mHelp = false;
};

// The path with each run of separators ('/' and '\\', each a whole character) taken as one, as
// every Unix tool takes it, and without the separators at its end, so that "scene/", the form
// shell completion gives, names the scene as "scene" does. The library refuses two separators in
// a row. A path of separators alone leaves nothing.
std::string without_extra_separators(const std::string &path) {
    const bool double_byte = ZANO::StringProc::narrow_double_byte();
    std::string ret;
    std::size_t end = 0;
    bool after_separator = false;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length =
            double_byte && i + 1 < path.size() && ZANO::StringProc::narrow_lead_byte(path[i]) ? 2 : 1;
        const bool separator = length == 1 && (path[i] == '/' || path[i] == '\\');
        if (!(separator && after_separator))
            ret.append(path, i, length);
        if (!separator)
            end = ret.size();
        after_separator = separator;
        i += length;
    }
    ret.resize(end);
    return ret;
}

// The checks of the command and its FOLDER, which fill the process and FOLDER once they pass:
// false for bad usage, with complaint set.
bool take_positional(const std::vector<std::string> &positional, ARGUMENTS &ret, std::string &complaint) {
    const std::size_t folder_count = positional.empty() ? 0 : positional.size() - 1;
    if (ret.mHelp && folder_count <= 1)
        return true;
    if (positional.empty()) {
        complaint = "qoral: split or fusion expected";
        return false;
    }
    if (positional[0] != "split" && positional[0] != "fusion") {
        complaint = "qoral: unknown command '" + positional[0] + "'";
        return false;
    }
    if (folder_count != 1) {
        complaint = "qoral: one FOLDER expected, got " + std::to_string(folder_count);
        return false;
    }
    // An empty FOLDER names no scene, as an empty DIR names no folder for the log, and the
    // process would only refuse its name. So does a FOLDER of separators alone, which has no
    // name once they go (a DIR of them is the root).
    if (positional[1].empty()) {
        complaint = "qoral: FOLDER needs a folder, not an empty name";
        return false;
    }
    if (without_extra_separators(positional[1]).empty()) {
        complaint = "qoral: FOLDER needs a folder with a name, not '" + positional[1] + "'";
        return false;
    }
    ret.mProcess = positional[0];
    ret.mFolder = positional[1];
    return true;
}

// False for bad usage, with complaint set to the line that says what is wrong. Options may come
// anywhere; "--" ends them, so a folder may begin with '-'.
bool parse_arguments(int argc, char **argv, ARGUMENTS &ret, std::string &complaint) {
    std::vector<std::string> positional;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            ret.mHelp = true;
        } else if (options && arg == "--log") {
            // One log: a second DIR would silently take the place of the first.
            if (!ret.mLogFolder.empty()) {
                complaint = "qoral: --log given twice";
                return false;
            }
            if (i + 1 >= argc) {
                complaint = "qoral: --log needs a folder after it";
                return false;
            }
            ret.mLogFolder = argv[++i];
            // An empty DIR names no folder to write the log in.
            if (ret.mLogFolder.empty()) {
                complaint = "qoral: --log needs a folder, not an empty name";
                return false;
            }
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            complaint = "qoral: unknown option '" + arg + "'";
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    return take_positional(positional, ret, complaint);
}

// One line on standard error, whatever the text holds. A reader that has gone does not turn a
// failure into a signal: the exit status stays the run's.
void report_failure(const char *text) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string line = text == nullptr ? std::string() : std::string(text);
    for (char &unit : line)
        if (unit == '\n' || unit == '\r')
            unit = ' ';
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Runs body, which gives the exit status. A failure that leaves it is said in one line, and the
// run has failed.
template <class BODY> int guarded(BODY &&body) {
    try {
        return body();
    } catch (const ZANO::Exception &e) {
        report_failure(e.what());
    } catch (const std::exception &e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown exception");
    }
    return kRunFailed;
}

// A path resolved, ending in '/', or why it could not be.
struct RESOLVED {
    ZANO::String<char> mPath;
    // Null where the path is resolved.
    const char *mRefusal;
};

// The path as the library resolves FOLDER: "." and ".." taken in the text (a link before ".." is
// not followed back, as the shell's cd does not follow it), against the current folder where the
// path starts with them; or why it cannot be, where that current folder cannot be read. Nothing
// is printed: the caller names the path as the user typed it.
RESOLVED resolved(const std::string &path) {
    try {
        const ZANO::QuietFileErrors quiet;
        return RESOLVED{ZANO::FileSystemProc::absolute_path(ZANO::String<char>(path.c_str())), nullptr};
    } catch (const ZANO::Exception &) {
        // Only a path resolved against the current folder reads it.
        const char *const reason = ZANO::FileSystemProc::current_folder_refusal();
        if (reason == nullptr)
            throw;
        return RESOLVED{ZANO::String<char>(), reason};
    }
}

// False, with the failure line said, when the log cannot be written in folder: the run does not
// start without the log it was asked for. The line goes to standard error alone, where a console
// line would be the first on standard output, before any run. The folder is made as the log
// needs it; the probes, the making and the log take one form of it, its separators taken as
// FOLDER's are, then resolved, so that none of them reaches another folder than the others. A DIR
// of separators alone is the root.
bool link_log_folder(const std::string &folder) {
    const auto refuse = [&folder](const char *reason) {
        report_failure(("cannot write the log in " + folder + " : " + reason).c_str());
        return false;
    };
    const std::string tidy = without_extra_separators(folder);
    const RESOLVED log_folder = resolved(tidy.empty() ? "/" : tidy);
    if (log_folder.mRefusal != nullptr)
        return refuse(log_folder.mRefusal);
    const ZANO::String<char> &path = log_folder.mPath;
    // The log's own two names: near the system's length limit a folder may take the probe's
    // file and not them; and the rotation moves or removes what stands at them, which a folder,
    // an append-only entry or another user's entry in a sticky folder does not let it do.
    for (const char *name : {"console.log", "console.old.log"}) {
        const ZANO::String<char> log = path + ZANO::String<char>(name);
        if (const char *const reason = ZANO::FileSystemProc::find_refusal(log))
            return refuse(reason);
        if (const char *const reason = ZANO::FileSystemProc::move_refusal(log))
            return refuse((std::string(name) + " " + reason).c_str());
    }
    if (const char *const reason = ZANO::FileSystemProc::new_file_refusal(path))
        return refuse(reason);
    QORAL::ConsoleProc::with_console([&path](ZANO::ConsoleService &console) { console.link(path); });
    return true;
}

// FOLDER as the process takes it: resolved, without the separator at its end, so that the
// process names the scene by the folder's own name ("in s" for ".." from s/capture, not "in ..");
// the process takes the last component of its argument for the name. The root, which has no name,
// goes as the user typed it, tidied.
ZANO::String<char> process_folder(const ZANO::String<char> &resolved_folder, const std::string &tidy) {
    const std::int64_t length = resolved_folder.length();
    if (length <= 1)
        return ZANO::String<char>(tidy.c_str());
    return resolved_folder.segment(0, length - 2);
}

using FACTORY = ZANO::StrongRef<QORAL::Process> (*)();

// The library stays loaded for the whole run; the process is released before it is closed.
int run_process(const std::string &process_name, const ZANO::String<char> &folder) {
    const ZANO::String<char> library =
        ZANO::GlobalRuntime::static_executable_folder() + ZANO::String<char>("libQORAL_Split.so");
    void *const module = ::dlopen(library.c_text(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        report_failure(::dlerror());
        return kRunFailed;
    }
    const char *const symbol =
        process_name == "split" ? QORAL::kCreateSplitProcessSymbol : QORAL::kCreateFusionProcessSymbol;
    const FACTORY factory = reinterpret_cast<FACTORY>(::dlsym(module, symbol));
    int ret = kRunFailed;
    if (factory == nullptr) {
        report_failure(::dlerror());
    } else {
        ret = guarded([&] {
            ZANO::StrongRef<QORAL::Process> process = factory();
            process.to().initialize(folder);
            process.to().execute();
            return kRunEnded;
        });
    }
    ::dlclose(module);
    return ret;
}

} // namespace

int main(int argc, char **argv) {
    // Narrow text, paths included, follows the user's locale.
    std::setlocale(LC_ALL, "");
    ARGUMENTS args;
    std::string complaint;
    if (!parse_arguments(argc, argv, args, complaint)) {
        report_failure(complaint.c_str());
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    if (args.mHelp) {
        std::signal(SIGPIPE, SIG_IGN);
        std::fputs(kUsage, stdout);
        return kRunEnded;
    }
    return guarded([&args] {
        // A FOLDER the process could not resolve is named as typed, before the log folder is
        // made: the process itself would name the current folder "." instead.
        const std::string tidy = without_extra_separators(args.mFolder);
        const RESOLVED scene = resolved(tidy);
        if (scene.mRefusal != nullptr) {
            report_failure((args.mFolder + " : " + scene.mRefusal).c_str());
            return kRunFailed;
        }
        if (!args.mLogFolder.empty() && !link_log_folder(args.mLogFolder))
            return kRunFailed;
        return run_process(args.mProcess, process_folder(scene.mPath, tidy));
    });
}
