#pragma once
// What the container tests share: an element that counts its lives and can be told to fail
// its n-th next construction, and a seeded random source.

#include "zano_core.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

namespace zano_test {

// Every construction raises the live count and every destruction lowers it; a destruction of
// an object that is not alive, or a construction over one that is, is recorded as a fault.
// Copies (and default and value constructions) can be made to fail; moves never fail, as the
// containers require of their nodes.
class Counted {
public:
    static inline std::int64_t sLive = 0;
    static inline std::int64_t sFaults = 0;
    // The n-th next failing-capable construction throws (0: none).
    static inline std::int64_t sFailAt = 0;

    Counted() : mValue(0), mMagic(0) { born(true); }
    Counted(const std::int64_t &value) : mValue(value), mMagic(0) { born(true); }
    Counted(const Counted &that) : mValue(that.mValue), mMagic(0) {
        that.check();
        born(true);
    }
    Counted(Counted &&that) noexcept : mValue(that.mValue), mMagic(0) {
        that.check();
        born(false);
    }

    Counted &operator=(const Counted &that) {
        check();
        that.check();
        mValue = that.mValue;
        return *this;
    }

    Counted &operator=(Counted &&that) noexcept {
        check();
        that.check();
        mValue = that.mValue;
        return *this;
    }

    ~Counted() {
        if (mMagic != kAlive)
            sFaults++;
        mMagic = kDead;
        sLive--;
    }

    std::int64_t value() const {
        check();
        return mValue;
    }

    bool operator==(const Counted &that) const { return value() == that.value(); }
    auto operator<=>(const Counted &that) const { return value() <=> that.value(); }

    // Clears the counters at the start of a test.
    static void reset() {
        sLive = 0;
        sFaults = 0;
        sFailAt = 0;
    }

private:
    static constexpr std::int64_t kAlive = 0x5A5A5A5A5A5A5A5A;
    static constexpr std::int64_t kDead = 0x0D0D0D0D0D0D0D0D;

    void born(const bool &may_fail) {
        if (mMagic == kAlive)
            sFaults++;
        if (may_fail && sFailAt > 0) {
            sFailAt--;
            const bool r1x = sFailAt != 0;
            dynamic_assert(r1x);
        }
        mMagic = kAlive;
        sLive++;
    }

    void check() const {
        if (mMagic != kAlive)
            sFaults++;
    }

    std::int64_t mValue;
    std::int64_t mMagic;
};

// Counts lives for one test and checks at its end that nothing leaked or died twice.
class CountedTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::reset(); }
    void TearDown() override {
        EXPECT_EQ(Counted::sLive, 0) << "elements leaked or destroyed more than once";
        EXPECT_EQ(Counted::sFaults, 0) << "an element was used or destroyed while not alive";
        Counted::reset();
    }
};

inline std::mt19937_64 random_source(const std::uint64_t &seed) { return std::mt19937_64(seed); }

// A uniform draw from [low, high].
inline std::int64_t draw(std::mt19937_64 &random, const std::int64_t &low, const std::int64_t &high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

// The element or key made from a number, for the random runs over several element types.
template <class T> T value_of(const std::int64_t &value) {
    if constexpr (std::is_same_v<T, std::string>)
        return "item " + std::to_string(value);
    else
        return T(value);
}

inline const char *const kArray = "dependencies/__ZANO__/zano_array.hpp";

} // namespace zano_test
