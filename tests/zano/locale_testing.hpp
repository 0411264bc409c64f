#pragma once
// A locale of a test's choice for LC_CTYPE, and the process's own back afterwards. A locale the
// machine lacks is built with localedef into a folder of the test's own (scripts/test builds
// the ones the tests need beforehand and names their folder in LOCPATH).

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace zano_test {

class NarrowLocale {
public:
    NarrowLocale() : mLocale(std::setlocale(LC_CTYPE, nullptr)), mHadLocpath(false), mLocpath(), mFolder() {
        const char *const locpath = std::getenv("LOCPATH");
        mHadLocpath = locpath != nullptr;
        mLocpath = mHadLocpath ? locpath : "";
    }

    NarrowLocale(const NarrowLocale &) = delete;
    NarrowLocale &operator=(const NarrowLocale &) = delete;

    ~NarrowLocale() {
        std::setlocale(LC_CTYPE, mLocale.c_str());
        if (mHadLocpath)
            setenv("LOCPATH", mLocpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder);
    }

    // Sets the locale `name`, built from a locale source and a character map unless it can be
    // set already; false when neither works. LOCPATH then names where it was found, for the
    // programs a test starts.
    bool use(const std::string &name, const std::string &source, const std::string &charmap) {
        if (std::setlocale(LC_CTYPE, name.c_str()) != nullptr)
            return true;
        const ::testing::TestInfo *const info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = std::filesystem::temp_directory_path() /
                  (std::string("zano_locale_") + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(mFolder);
        const std::string command = "localedef -i " + source + " -f " + charmap + " '" +
                                    (mFolder / name).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        const std::string path = mFolder.string() + ":/usr/lib/locale";
        setenv("LOCPATH", path.c_str(), 1);
        return std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    }

private:
    std::string mLocale;
    bool mHadLocpath;
    std::string mLocpath;
    std::filesystem::path mFolder;
};

// The three kinds of code page narrow text is in, as NarrowLocale::use takes them: the "C" locale
// and a UTF-8 codeset (UTF-8 both) and code page 936. In the order a machine most likely has
// them, so that a test that skips at a missing one has checked those before it.
struct CODE_PAGE_LOCALE {
    const char *mName;
    const char *mSource;
    const char *mCharmap;
};

inline constexpr CODE_PAGE_LOCALE kCodePageLocales[] = {
    {"C", "C", "UTF-8"}, {"C.UTF-8", "C", "UTF-8"}, {"zh_CN.GBK", "zh_CN", "GBK"}};

// A code page of the platform's own conversions, which lacks most characters: Latin-1.
inline constexpr CODE_PAGE_LOCALE kLatin1Locale = {"en_US.ISO-8859-1", "en_US", "ISO-8859-1"};

// An environment variable set for the life of the object, and as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const std::string &name, const std::string &value)
        : mName(name), mHad(std::getenv(name.c_str()) != nullptr),
          mSaved(mHad ? std::getenv(name.c_str()) : "") {
        setenv(mName.c_str(), value.c_str(), 1);
    }

    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

    ~ScopedVariable() {
        if (mHad)
            setenv(mName.c_str(), mSaved.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    bool mHad;
    std::string mSaved;
};

} // namespace zano_test
