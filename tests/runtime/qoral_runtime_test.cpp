/*
 * Races eight threads to fill one shared slot, then checks that they all got the same value and
 * that later calls cannot replace it.
 */
#include "QORAL_Runtime.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The slot is process-wide, so one test walks the whole contract in order.
TEST(QoralRuntime, SlotPublishesOnceAndReadsBack) {
    // Must run before the race, while the slot still holds zero.
    EXPECT_EQ(native_unique_compare_exchange(0, 0), 0);

    std::vector<std::int64_t> seen(8, 0);
    std::vector<std::thread> racers;
    // Offers are distinct and nonzero, 0x1000 to 0x1070, so equal results mean a single winner.
    for (std::int64_t i = 0; i < 8; i++)
        racers.emplace_back([&seen, i] { seen[i] = native_unique_compare_exchange(0, 0x1000 + 16 * i); });
    for (auto &racer : racers)
        racer.join();
    for (const auto &value : seen)
        EXPECT_EQ(value, seen[0]);
    // Rules out all eight agreeing on the empty slot's zero.
    EXPECT_GE(seen[0], 0x1000);

    EXPECT_EQ(native_unique_compare_exchange(0, 0), seen[0]);
    EXPECT_EQ(native_unique_compare_exchange(0, 0x9999), seen[0]);
}
