// A module built the way libQORAL_Split.so is, with the foundation linked in and every symbol
// hidden but two: it prints through the process's console service and names the pack it found.
#include "zano_runtime.hpp"

extern "C" __attribute__((visibility("default"))) void *console_module_print(const char *text) {
    auto &rax = ZANO::Singleton<ZANO::ConsoleService>::instance();
    const ZANO::ScopedGuard<ZANO::RecursiveMutex> anx(rax.mMutex);
    rax.mSelf.info(ZANO::Plain<char>(CONSOLE_MODULE_NAME), ZANO::String<char>(text));
    return &rax;
}

extern "C" __attribute__((visibility("default"))) void console_module_link(const char *folder) {
    auto &rax = ZANO::Singleton<ZANO::ConsoleService>::instance();
    const ZANO::ScopedGuard<ZANO::RecursiveMutex> anx(rax.mMutex);
    rax.mSelf.link(ZANO::String<char>(folder));
}
