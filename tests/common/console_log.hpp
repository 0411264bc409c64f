#pragma once
// The process's console linked to a log file in a test's folder, read back without time stamps.

#include "zano_runtime.hpp"

#include "zano/scratch_folder.hpp"

#include <string>
#include <vector>

namespace qoral_test {

// The lines of a console log without their time stamps: "[LEVEL] : message".
inline std::vector<std::string> logged(const std::string &path) {
    const std::string text = zano_test::read_text(path);
    std::vector<std::string> ret;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        ret.push_back(line.size() >= 10 ? line.substr(10) : line);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return ret;
}

// Links the process's console to a log in folder for the life of the object.
class ConsoleLog {
public:
    explicit ConsoleLog(const zano_test::ScratchFolder &folder) : mPath(folder.at("console.log")) {
        console().link(folder.text(""));
    }
    ~ConsoleLog() { console().link(ZANO::String<char>()); }

    std::vector<std::string> lines() const { return logged(mPath); }

private:
    static ZANO::ConsoleService &console() { return ZANO::Singleton<ZANO::ConsoleService>::instance().mSelf; }

    std::string mPath;
};

} // namespace qoral_test
