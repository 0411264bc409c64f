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
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <dlfcn.h>

namespace {

constexpr const char kUsage[] =
    "usage: qoral [--log DIR] split FOLDER\n"
    "       qoral [--log DIR] fusion FOLDER\n"
    "\n"
    "Runs the split or the fusion process of libQORAL_Split.so (found beside qoral)\n"
    "on the scene in FOLDER, passed to the process exactly as given.\n"
    "\n"
    "  --log DIR   also write the console lines to DIR/console.log\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status: 0 when the run ended, 1 when it failed, 2 for bad usage.\n";

constexpr int kRunEnded = 0;
constexpr int kRunFailed = 1;
constexpr int kBadUsage = 2;

struct ARGUMENTS {
    std::string mProcess;
    std::string mFolder;
    std::string mLogFolder;
    bool mHasLogFolder = false;
    bool mHelp = false;
};

// False for bad usage. Options may come anywhere; "--" ends them, so a folder may begin with '-'.
bool parse_arguments(const int &argc, char **const &argv, ARGUMENTS &ret) {
    std::string positional[2];
    int count = 0;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            ret.mHelp = true;
        } else if (options && arg == "--log") {
            if (i + 1 >= argc)
                return false;
            ret.mLogFolder = argv[++i];
            ret.mHasLogFolder = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            if (count == 2)
                return false;
            positional[count++] = arg;
        }
    }
    if (ret.mHelp)
        return true;
    if (count != 2 || (positional[0] != "split" && positional[0] != "fusion"))
        return false;
    ret.mProcess = positional[0];
    ret.mFolder = positional[1];
    return true;
}

// One line on standard error, whatever the text holds.
void report_failure(const char *const &text) {
    std::string line = text == nullptr ? std::string() : std::string(text);
    for (char &unit : line)
        if (unit == '\n' || unit == '\r')
            unit = ' ';
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void link_log_folder(const std::string &folder) {
    const ZANO::String<char> path(folder.c_str());
    ZANO::FileSystemProc::build_directory(path);
    QORAL::ConsoleProc::with_console([&path](ZANO::ConsoleService &console) { console.link(path); });
}

using FACTORY = ZANO::StrongRef<QORAL::Process> (*)();

// The library stays loaded for the whole run; the process is released before it is closed.
int run_process(const ARGUMENTS &args) {
    const ZANO::String<char> library =
        ZANO::GlobalRuntime::static_executable_folder() + ZANO::String<char>("libQORAL_Split.so");
    void *const module = ::dlopen(library.c_text(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        report_failure(::dlerror());
        return kRunFailed;
    }
    const char *const symbol =
        args.mProcess == "split" ? QORAL::kCreateSplitProcessSymbol : QORAL::kCreateFusionProcessSymbol;
    const FACTORY factory = reinterpret_cast<FACTORY>(::dlsym(module, symbol));
    int ret = kRunEnded;
    if (factory == nullptr) {
        report_failure(::dlerror());
        ret = kRunFailed;
    } else {
        try {
            ZANO::StrongRef<QORAL::Process> process = factory();
            process.to().initialize(ZANO::String<char>(args.mFolder.c_str()));
            process.to().execute();
        } catch (const ZANO::Exception &e) {
            report_failure(e.what());
            ret = kRunFailed;
        } catch (const std::exception &e) {
            report_failure(e.what());
            ret = kRunFailed;
        } catch (...) {
            report_failure("unknown exception");
            ret = kRunFailed;
        }
    }
    ::dlclose(module);
    return ret;
}

} // namespace

int main(int argc, char **argv) {
    // Narrow text, paths included, follows the user's locale.
    std::setlocale(LC_ALL, "");
    ARGUMENTS args;
    if (!parse_arguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    if (args.mHelp) {
        std::fputs(kUsage, stdout);
        return kRunEnded;
    }
    try {
        if (args.mHasLogFolder)
            link_log_folder(args.mLogFolder);
        return run_process(args);
    } catch (const ZANO::Exception &e) {
        report_failure(e.what());
    } catch (const std::exception &e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown exception");
    }
    return kRunFailed;
}
