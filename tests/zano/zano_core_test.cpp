/*
 * Tests the foundation's checks, literal strings, guarded calls, type descriptors and checked
 * references. A failed check is observed through its message: a helper runs the code, catches
 * ZANO::Exception and returns its text, and an empty text means that nothing failed. Descriptors
 * are compared by the address of their name where sharing matters and by characters where the
 * wording matters. The evaluation counter is shared, so the tests that read it set it to 0 first.
 * The expected function names use GCC's spelling, so another compiler would need other texts.
 */
#include "zano_core.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Copies the message out before the exception is destroyed. Exceptions of other types pass through
// to the test framework.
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

// The literal is a non-null pointer, so it never changes the result of the condition; it is there
// to appear in the message, quotes included. The function has a name of its own so that the
// message has a fixed function text to look for.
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
    // A failing condition is evaluated once as well: building the message must not run it again.
    EXPECT_EQ(probe_count, 1);
    const std::string head = "dynamic_assert failed : probe(false) && \"exist ()\" : at ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // Finding the function text exactly at head.size() shows that nothing stands between "at " and
    // the function.
    const auto at = text.find("void {anonymous}::failing_site()");
    EXPECT_EQ(at, head.size());
    const std::string tail = " in tests/zano/zano_core_test.cpp ,";
    const auto in = text.find(tail);
    // Must stop the test here: npos plus the tail's length would wrap round to a small offset, and
    // the lines below would examine the wrong part of the text.
    ASSERT_NE(in, std::string::npos);
    const auto line = text.substr(in + tail.size());
    // Only this line notices a missing line number. For an empty string line[0] is the terminator,
    // and the search for a non-digit finds nothing, so the next two checks would pass.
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
            // Both sides are const char pointers, so this compares addresses and not characters; a
            // copied exception must point to the same text.
            EXPECT_EQ(copy.what(), e.what());
            *slot = e.what();
        }
    }
    // Both exceptions are gone by now. Two throws from one site must have given the same address.
    EXPECT_EQ(first, second);
}

TEST(Plain, LengthExcludesTerminator) {
    constexpr ZANO::Plain<char> abc("abc");
    static_assert(abc.size() == 3);
    constexpr ZANO::Plain<char> empty("");
    static_assert(empty.size() == 0);
    // For an empty literal self() still points to a readable terminator.
    EXPECT_EQ(*empty.self(), '\0');
    const ZANO::STRU8 u8[] = {'h', 'i', 0};
    // Three elements with the closing 0, so the size is 2, also for a character type other than
    // char.
    EXPECT_EQ(ZANO::Plain<ZANO::STRU8>(u8).size(), 2);
}

TEST(CallTry, RunsCatchOnlyForFoundationException) {
    int caught = 0;
    ZANO::_CALL_TRY_([] {}, [&] { caught++; });
    EXPECT_EQ(caught, 0);

    ZANO::_CALL_TRY_([] { dynamic_assert(false); }, [&] { caught++; });
    EXPECT_EQ(caught, 1);

    // A failure raised by the second procedure is not caught again; it leaves the call.
    EXPECT_THROW(ZANO::_CALL_TRY_([] { dynamic_assert(false); }, [] { dynamic_assert(1 == 2); }),
                 ZANO::Exception);

    caught = 0;
    std::string text;
    try {
        // An exception of a foreign type does not run the second procedure. It comes out as a
        // ZANO::Exception whose text names _CALL_TRY_ itself as the failing function.
        ZANO::_CALL_TRY_([] { throw std::runtime_error("foreign"); }, [&] { caught++; });
    } catch (const ZANO::Exception &e) {
        text = e.what();
    }
    EXPECT_EQ(caught, 0);
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("dynamic_assert failed : false : at void ZANO::_CALL_TRY_(", 0), 0u) << text;
    EXPECT_NE(text.find(" in dependencies/__ZANO__/zano_core.hpp ,"), std::string::npos) << text;
}

#include "failure_text.hpp"

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Empty {};
// 8 bytes and 1 byte make 9, which alignment 8 rounds up to 16; the size in a descriptor includes
// this padding.
struct Padded {
    std::int64_t mWord;
    char mTail;
};
struct LayoutA {
    std::int64_t mWord;
};
struct LayoutB {
    double mValue;
};

// Asks by type alone, so no object of T is needed.
template <class T> ZANO::TYPEABI abi_of() { return ZANO::Class<T>::static_type_abi(ZANO::ARGVP<T>); }

} // namespace

TEST(TypeDescriptor, ReportsAlignmentSizeAndName) {
    // The closure is const, and decltype keeps that, which is why the expected name begins with
    // "const".
    const auto closure = [] {};
    using CLOSURE = decltype(closure);
    const struct {
        ZANO::TYPEABI mAbi;
        std::int64_t mAlign;
        std::int64_t mSize;
        const char *mName;
    } kCases[] = {
        {abi_of<bool>(), 1, 1, "[with T = bool]"},
        {abi_of<Empty>(), 1, 1, "[with T = {anonymous}::Empty]"},
        {abi_of<CLOSURE>(), 1, 1,
         "[with T = const TypeDescriptor_ReportsAlignmentSizeAndName_Test::TestBody()::<lambda()>]"},
        {abi_of<std::int64_t>(), 8, 8, "[with T = long int]"},
        {abi_of<Padded>(), 8, 16, "[with T = {anonymous}::Padded]"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(c.mAbi.mAlign, c.mAlign);
        EXPECT_EQ(c.mAbi.mSize, c.mSize);
        const std::string name = c.mAbi.mName;
        EXPECT_EQ(name.rfind("ZANO::TYPEABI ZANO::Class<T>::type_abi() const ", 0), 0u) << name;
        EXPECT_NE(name.find(c.mName), std::string::npos) << name;
    }
}

TEST(TypeDescriptor, BothFormsShareOneNameBuffer) {
    const ZANO::Class<Padded> descriptor;
    const ZANO::TypeInfo &info = descriptor;
    const ZANO::TYPEABI by_object = info.type_abi();
    const ZANO::TYPEABI by_type = abi_of<Padded>();
    // Compares addresses: asking through an object and asking by type must give the same buffer,
    // not two equal texts.
    EXPECT_EQ(by_object.mName, by_type.mName);
    EXPECT_EQ(abi_of<Padded>().mName, by_type.mName);
    EXPECT_EQ(info.type_mid(), ZANO::Class<Padded>::static_type_mid(ZANO::ARGVP<Padded>));
}

TEST(TypeDescriptor, EqualLayoutsStillDiffer) {
    const ZANO::TYPEABI a = abi_of<LayoutA>();
    const ZANO::TYPEABI b = abi_of<LayoutB>();
    EXPECT_EQ(a.mAlign, b.mAlign);
    EXPECT_EQ(a.mSize, b.mSize);
    // The address must differ, and below the characters too, although alignment and size are both
    // 8.
    EXPECT_NE(a.mName, b.mName);
    EXPECT_STRNE(a.mName, b.mName);
    const std::int64_t id_a = ZANO::Class<LayoutA>::static_type_mid(ZANO::ARGVP<LayoutA>);
    const std::int64_t id_b = ZANO::Class<LayoutB>::static_type_mid(ZANO::ARGVP<LayoutB>);
    EXPECT_NE(id_a, id_b);
    EXPECT_NE(id_a, 0);
    EXPECT_EQ(id_a, ZANO::Class<LayoutA>::static_type_mid(ZANO::ARGVP<LayoutA>));
}

TEST(TypeDescriptor, FirstCallsFromSeveralThreadsAgree) {
    // Local to this test, so nothing else can have asked for its descriptor and the threads really
    // make the first call.
    struct FreshType {
        char mData[3];
    };
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized in advance, so each thread writes its own element and needs no lock.
    std::vector<const char *> names(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            ready++;
            // Holds every thread until all 8 have arrived, so that the first calls fall together.
            while (ready.load() < kThreads) {
            }
            names[i] = (i % 2 == 0) ? abi_of<FreshType>().mName : ZANO::Class<FreshType>().type_abi().mName;
        });
    for (auto &thread : threads)
        thread.join();
    for (const char *name : names) {
        EXPECT_EQ(name, names[0]);
        EXPECT_NE(std::string(name).find("FreshType]"), std::string::npos) << name;
    }
}

TEST(SafeReference, ChecksLayoutNotIdentity) {
    alignas(8) std::int64_t words[2] = {41, 42};
    const ZANO::TYPEABI int64_abi = abi_of<std::int64_t>();
    // The third value is 0 in every row, so an accepted row cannot owe its success to it.
    const auto reference = [&](bool read_only, void *pointer, ZANO::TYPEABI abi) {
        return ZANO::Reference{read_only, pointer, 0, abi};
    };
    const auto check = [](const ZANO::Reference &r, bool as_const) {
        // The helper in the namespace is used because the one above takes a plain function
        // pointer, which a lambda with captures cannot become.
        return zano_test::failure_text([&] {
            if (as_const)
                ZANO::SafeReference<const std::int64_t> checked(r);
            else
                ZANO::SafeReference<std::int64_t> checked(r);
        });
    };
    const auto *misaligned = reinterpret_cast<unsigned char *>(&words[0]) + 4;
    // Each row gives the condition expected in the message, once for a writable and once for a
    // const target; empty means accepted. The two differ only for the read-only view. The last row
    // has a fitting layout and fails only at the second check, on the address.
    const struct {
        const char *mCase;
        ZANO::Reference mReference;
        const char *mWritable;
        const char *mConst;
    } kCases[] = {
        {"fits", reference(false, &words[0], int64_abi), "", ""},
        {"read-only view", reference(true, &words[0], int64_abi), "r1x", ""},
        {"null address", reference(false, nullptr, int64_abi), "r1x", "r1x"},
        {"destroyed object", reference(false, nullptr, ZANO::TYPEABI{0, 0, nullptr}), "r1x", "r1x"},
        {"another type of equal layout", reference(false, &words[0], abi_of<double>()), "", ""},
        {"size one byte larger", reference(false, &words[0], ZANO::TYPEABI{8, 9, "x"}), "r1x", "r1x"},
        {"other alignment", reference(false, &words[0], ZANO::TYPEABI{4, 8, "x"}), "r1x", "r1x"},
        {"address 4 past a multiple of 8",
         reference(false, const_cast<unsigned char *>(misaligned), int64_abi), "r2x != nullptr",
         "r2x != nullptr"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.mCase);
        for (const bool as_const : {false, true}) {
            const std::string expected = as_const ? c.mConst : c.mWritable;
            const std::string text = check(c.mReference, as_const);
            if (expected.empty())
                EXPECT_EQ(text, "");
            else
                EXPECT_TRUE(zano_test::is_check(
                    text, expected,
                    as_const
                        ? "ZANO::SafeReference<T>::SafeReference(const ZANO::Reference&) [with T = const "
                          "long int]"
                        : "ZANO::SafeReference<T>::SafeReference(const ZANO::Reference&) [with T = long int]",
                    zano_test::kCore));
        }
    }
    // words[1] lies 8 bytes after an address aligned to 8, so it is aligned as well, and it holds
    // 42.
    EXPECT_EQ(ZANO::SafeReference<std::int64_t>(reference(false, &words[1], int64_abi)).to(), 42);
    // Alignment 1: every non-null address passes the second check.
    char text[4] = "abc";
    const ZANO::Reference odd{false, &text[1], 0, abi_of<char>()};
    EXPECT_EQ(ZANO::SafeReference<char>(odd).to(), 'b');
}
