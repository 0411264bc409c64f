// Shows that a strong reference made inside a plug-in with hidden symbols crosses the
// boundary by value: the program calls through it, catches the plug-in's failures as
// ZANO::Exception, and releasing it frees everything (LSan checks at exit).
#include "plugin/test_process.hpp"

#include "failure_text.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using FACTORY = ZANO::StrongRef<plugin_test::Process> (*)();

class Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        mLibrary = dlopen(ZANO_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mLibrary, nullptr) << dlerror();
    }
    void TearDown() override {
        if (mLibrary != nullptr) {
            EXPECT_EQ(dlclose(mLibrary), 0);
        }
    }

    void *mLibrary = nullptr;
};

TEST_F(Plugin, ExportsOnlyTheFactory) {
    EXPECT_NE(dlsym(mLibrary, plugin_test::kFactorySymbol), nullptr);
    // The foundation's own symbols stay inside the plug-in.
    EXPECT_EQ(dlsym(mLibrary, "_ZTIN4ZANO9ExceptionE"), nullptr); // its type information, too
}

TEST_F(Plugin, ProcessCrossesTheBoundary) {
    const auto factory = reinterpret_cast<FACTORY>(dlsym(mLibrary, plugin_test::kFactorySymbol));
    ASSERT_NE(factory, nullptr);
    std::int64_t destroyed = 0;
    {
        ZANO::StrongRef<plugin_test::Process> process = factory();
        ASSERT_TRUE(process.exist());
        const auto *view =
            static_cast<const ZANO::WeakRef::Private::ImplHolder<plugin_test::Process> *>(process.holder());
        EXPECT_EQ(view->mWeakCounter.fetch(), 1);
        EXPECT_EQ(view->mStrongPointer->mWeakCounter.fetch(), 1);
        EXPECT_EQ(view->mStrongPointer->mStrongCounter.fetch(), 1);

        process.to().initialize(21, &destroyed);
        EXPECT_EQ(process.to().execute(), 42);

        ZANO::StrongRef<plugin_test::Process> copy = process;
        EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([&] { copy.to().initialize(-1, nullptr); }),
                                        "value >= 0", "initialize(", "tests/zano/plugin/test_plugin.cpp"));
        process.to().initialize(13, &destroyed);
        bool caught = false;
        try {
            process.to().execute();
        } catch (const ZANO::Exception &e) {
            caught = true;
            EXPECT_NE(std::string(e.what()).find("mValue != 13"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1) << "the last handle released the object inside the plug-in";
}

} // namespace
