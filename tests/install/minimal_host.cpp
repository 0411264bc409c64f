// The smallest host program, built against an installed prefix with nothing but
// <prefix>/include/qoral on its include path (scripts/test-release builds and runs it): it loads
// the library named on its command line, makes a process through one of the two factories, then
// initializes it with a scene folder and executes it. Nothing of the library is linked: the
// factory is found at run time, as the real host finds it.
#include "Process.hpp"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[2], "split") != 0 && std::strcmp(argv[2], "fusion") != 0)) {
        std::fputs("usage: minimal_host LIBRARY split|fusion FOLDER\n", stderr);
        return 2;
    }
    void *const module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    using FACTORY = ZANO::StrongRef<QORAL::Process> (*)();
    const bool split = std::strcmp(argv[2], "split") == 0;
    const FACTORY factory = reinterpret_cast<FACTORY>(
        ::dlsym(module, split ? QORAL::kCreateSplitProcessSymbol : QORAL::kCreateFusionProcessSymbol));
    int ret = 0;
    if (factory == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        ret = 1;
    } else {
        // The process goes at the end of this block, before the library that made it is closed.
        try {
            ZANO::StrongRef<QORAL::Process> process = factory();
            process.to().initialize(ZANO::String<char>(argv[3]));
            process.to().execute();
        } catch (const ZANO::Exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            ret = 1;
        }
    }
    ::dlclose(module);
    return ret;
}
