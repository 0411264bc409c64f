#include "zano_core.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string failure_text(void (*proc)()) {
    try {
        proc();
    } catch (const ZANO::Exception &e) {
        return e.what();
    }
    return {};
}

int probe_count = 0;
bool probe(bool value) {
    probe_count++;
    return value;
}

void failing_site() { dynamic_assert(probe(false) && "exist ()"); }

} // namespace

TEST(DynamicAssert, PassingConditionEvaluatesOnceAndThrowsNothing) {
    probe_count = 0;
    EXPECT_NO_THROW(dynamic_assert(probe(true)));
    EXPECT_EQ(probe_count, 1);
}

TEST(DynamicAssert, MessageHasTheFixedShape) {
    probe_count = 0;
    const auto text = failure_text(failing_site);
    EXPECT_EQ(probe_count, 1);
    const std::string head = "dynamic_assert failed : probe(false) && \"exist ()\" : at ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const auto at = text.find("void {anonymous}::failing_site()");
    EXPECT_EQ(at, head.size());
    const std::string tail = " in tests/zano/zano_core_test.cpp ,";
    const auto in = text.find(tail);
    ASSERT_NE(in, std::string::npos);
    const auto line = text.substr(in + tail.size());
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line[0], '0');
    EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos);
}

TEST(DynamicAssert, TextIsTheStaticLiteralNotACopy) {
    const char *first = nullptr;
    const char *second = nullptr;
    for (auto *slot : {&first, &second}) {
        try {
            failing_site();
        } catch (const ZANO::Exception &e) {
            ZANO::Exception copy = e;
            EXPECT_EQ(copy.what(), e.what());
            *slot = e.what();
        }
    }
    EXPECT_EQ(first, second);
}

TEST(Plain, LengthExcludesTerminator) {
    constexpr ZANO::Plain<char> abc("abc");
    static_assert(abc.size() == 3);
    constexpr ZANO::Plain<char> empty("");
    static_assert(empty.size() == 0);
    EXPECT_EQ(*empty.self(), '\0');
    const ZANO::STRU8 u8[] = {'h', 'i', 0};
    EXPECT_EQ(ZANO::Plain<ZANO::STRU8>(u8).size(), 2);
}

TEST(CallTry, RunsCatchOnlyForFoundationException) {
    int caught = 0;
    ZANO::_CALL_TRY_([] {}, [&] { caught++; });
    EXPECT_EQ(caught, 0);

    ZANO::_CALL_TRY_([] { dynamic_assert(false); }, [&] { caught++; });
    EXPECT_EQ(caught, 1);

    EXPECT_THROW(ZANO::_CALL_TRY_([] { dynamic_assert(false); }, [] { dynamic_assert(1 == 2); }),
                 ZANO::Exception);

    caught = 0;
    std::string text;
    try {
        ZANO::_CALL_TRY_([] { throw std::runtime_error("foreign"); }, [&] { caught++; });
    } catch (const ZANO::Exception &e) {
        text = e.what();
    }
    EXPECT_EQ(caught, 0);
    EXPECT_EQ(text.rfind("dynamic_assert failed : false : at void ZANO::_CALL_TRY_(", 0), 0u) << text;
    EXPECT_NE(text.find(" in dependencies/__ZANO__/zano_core.hpp ,"), std::string::npos) << text;
}
