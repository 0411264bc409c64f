// Type-name keys, mutexes, the registry of unique objects, durations and time points.
#include "zano_runtime.hpp"

#include "QORAL_Runtime.hpp"
#include "failure_text.hpp"
#include "private_access.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// The facades' handles, whose view holders are typed by the interface they name.
ZANO_TEST_PRIVATE_MEMBER(MutexHandle, ZANO::StrongRef<ZANO::Mutex::Abstract> ZANO::Mutex::*,
                         &ZANO::Mutex::mThis);
// The tests read the handle as recursive.*RecursiveMutexHandle::sMember, so sMember serves as a
// pointer to the private mThis and its type has to match the declaration of that field exactly.
ZANO_TEST_PRIVATE_MEMBER(RecursiveMutexHandle,
                         ZANO::StrongRef<ZANO::RecursiveMutex::Abstract> ZANO::RecursiveMutex::*,
                         &ZANO::RecursiveMutex::mThis);

namespace {

using ZANO::Duration;
using ZANO::GlobalStaticEngine;
using ZANO::String;
using ZANO::TimePoint;
using zano_test::std_of;

// Handed to is_check in the position where the FailsOnce test hands over its own source path, so
// this string has to follow the duration checks if they move to another source.
const char *const kRuntime = "dependencies/__ZANO__/zano_runtime_default.cpp";

template <class T> std::string name_of() {
    return std_of(ZANO::TypeNameInvokeProc::typeid_name_from_func<T>().mName);
}

// Builds the key with write_clazz_name, the type's own writer, so the result can be handed to
// find_clazz as well as compared with a literal. The writer works on the string's own storage, and
// the 8196 units must hold the whole key and the closing EOS.
template <class T> std::string key_of() {
    String<char> key(8196);
    {
        ZANO::TextWriter<char> writer(key.raw());
        ZANO::GlobalStatic<T>::write_clazz_name(writer);
        writer.write(ZANO::EOS);
    }
    return std_of(key);
}

// The 7 comes from the constructor alone, so reading it back shows that the registry really
// constructed the object. The object is shared by the tests of one process: once
// OneObjectPerTypeInTheSlotsRegistry has stored 8, a later reader sees 8.
struct Counted {
    Counted() : mValue(7) {}
    std::int64_t mValue;
};

// The expected texts use GCC's spelling of a type inside a function signature: an array as 'int
// [3]' with a space, an unnamed namespace as '{anonymous}'. The name is the bare type, while the
// key adds the kind of type and quotes.
TEST(TypeNames, CutFromTheSignature) {
    EXPECT_EQ(name_of<ZANO::ConsoleService>(), "ZANO::ConsoleService");
    EXPECT_EQ(name_of<ZANO::Singleton<ZANO::ConsoleService>>(), "ZANO::Singleton<ZANO::ConsoleService>");
    EXPECT_EQ(name_of<int[3]>(), "int [3]");
    EXPECT_EQ(name_of<ZANO::ConsoleService>(), name_of<ZANO::ConsoleService>());
    // A template's key holds its full quoted name and then, in angle brackets, the key of its
    // argument, which here is itself a complete class key.
    EXPECT_EQ(key_of<ZANO::Singleton<ZANO::ConsoleService>>(),
              "template 'ZANO::Singleton<ZANO::ConsoleService>'<class 'ZANO::ConsoleService'>");
    EXPECT_EQ(key_of<Counted>(), "class '{anonymous}::Counted'");
}

// The attempts run on other threads because try_lock on a std::mutex by the thread that already
// holds it is undefined.
TEST(Mutexes, TryLockSeesAnotherHolder) {
    ZANO::Mutex lock;
    lock.lock();
    // Starts as the opposite of the expected result, so the check below passes only if the thread
    // really stored its answer.
    bool taken = true;
    // The immediate join makes the thread's store to taken visible here and keeps the captured
    // references alive while it runs.
    std::thread([&] { taken = lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    lock.unlock();
    std::thread([&] {
        taken = lock.try_lock();
        // A std::mutex must be released by the thread that took it, and must not be destroyed
        // while held, so the unlock belongs inside this lambda.
        if (taken)
            lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

TEST(Mutexes, RecursiveLockIsFreeAfterAsManyUnlocks) {
    ZANO::RecursiveMutex lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    // A fresh thread has to ask, since the owner's own try_lock would succeed at any depth and
    // show nothing. It releases what it takes, so the probe leaves the lock as it found it.
    const auto other_takes = [&] {
        bool taken = false;
        std::thread([&] {
            taken = lock.try_lock();
            if (taken)
                lock.unlock();
        }).join();
        return taken;
    };
    // The two locks and the successful try_lock make three holds. The probe fails at depths 3, 2
    // and 1, each time before an unlock, and succeeds only after the third one.
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(other_takes());
        lock.unlock();
    }
    EXPECT_TRUE(other_takes());
}

// Both locks have the same operations in the same order, but each its own interface, so a
// recursive lock's strong reference has a view holder of its own type.
TEST(Mutexes, TheRecursiveLockHasAnInterfaceOfItsOwn) {
    using PLAIN = ZANO::Mutex::Abstract;
    using RECURSIVE = ZANO::RecursiveMutex::Abstract;
    static_assert(!std::is_same_v<PLAIN, RECURSIVE>);
    static_assert(!std::is_base_of_v<PLAIN, RECURSIVE> && !std::is_base_of_v<RECURSIVE, PLAIN>);
    static_assert(std::is_base_of_v<ZANO::Interface, RECURSIVE> && std::is_abstract_v<RECURSIVE>);
    static_assert(sizeof(RECURSIVE) == sizeof(PLAIN));
    // self is overloaded on const, so a cast to the exact member pointer type picks one overload.
    // It stops compiling if that overload is gone or its signature changes.
    static_assert(
        std::is_same_v<decltype(static_cast<ZANO::Reference (RECURSIVE::*)() const>(&RECURSIVE::self)),
                       ZANO::Reference (RECURSIVE::*)() const>);
    static_assert(std::is_same_v<decltype(static_cast<ZANO::Reference (RECURSIVE::*)()>(&RECURSIVE::self)),
                                 ZANO::Reference (RECURSIVE::*)()>);
    static_assert(std::is_same_v<decltype(&RECURSIVE::lock), void (RECURSIVE::*)()>);
    static_assert(std::is_same_v<decltype(&RECURSIVE::try_lock), bool (RECURSIVE::*)()>);
    static_assert(std::is_same_v<decltype(&RECURSIVE::unlock), void (RECURSIVE::*)()>);
    ZANO::Mutex plain;
    ZANO::RecursiveMutex recursive;
    ZANO::WeakRef::Holder *const plain_view = (plain.*MutexHandle::sMember).holder();
    ZANO::WeakRef::Holder *const recursive_view = (recursive.*RecursiveMutexHandle::sMember).holder();
    // The cast succeeds only when the holder was instantiated for that very interface, which tells
    // the two apart although their layouts are of equal size.
    EXPECT_NE(dynamic_cast<ZANO::WeakRef::Private::ImplHolder<PLAIN> *>(plain_view), nullptr);
    EXPECT_NE(dynamic_cast<ZANO::WeakRef::Private::ImplHolder<RECURSIVE> *>(recursive_view), nullptr);
    EXPECT_EQ(dynamic_cast<ZANO::WeakRef::Private::ImplHolder<PLAIN> *>(recursive_view), nullptr);
    EXPECT_EQ(recursive_view->reference().mTypeMid,
              ZANO::Class<RECURSIVE>::static_type_mid(ZANO::ARGVP<RECURSIVE>));
    EXPECT_NE(recursive_view->reference().mTypeMid, plain_view->reference().mTypeMid);
}

// Each lock's implementation is its own class, its interface's slots and then the platform
// lock, with nothing between: its self-view names it and measures exactly those.
TEST(Mutexes, EachImplementationIsItsInterfaceAndItsPlatformLock) {
    ZANO::Mutex plain;
    ZANO::RecursiveMutex recursive;
    // Calling self through the interface yields a view of the implementing class, whereas the
    // holder's reference in the test above carries the interface's type.
    const ZANO::Reference plain_self = (plain.*MutexHandle::sMember).to().self();
    const ZANO::Reference recursive_self = (recursive.*RecursiveMutexHandle::sMember).to().self();
    EXPECT_EQ(plain_self.mTypeMid, ZANO::Class<ZANO::Mutex::Private::Implement>::static_type_mid(
                                       ZANO::ARGVP<ZANO::Mutex::Private::Implement>));
    EXPECT_EQ(recursive_self.mTypeMid, ZANO::Class<ZANO::RecursiveMutex::Private::Implement>::static_type_mid(
                                           ZANO::ARGVP<ZANO::RecursiveMutex::Private::Implement>));
    // The one pointer is the virtual table pointer. With glibc on x86-64 the sum is 8 + 40 = 48
    // bytes, and a field added to the implementation would break the equality.
    EXPECT_EQ(plain_self.mTypeAbi.mSize, std::int64_t(sizeof(void *) + sizeof(std::mutex)));
    EXPECT_EQ(recursive_self.mTypeAbi.mSize, std::int64_t(sizeof(void *) + sizeof(std::recursive_mutex)));
    EXPECT_TRUE(
        std::string(plain_self.mTypeAbi.mName).ends_with("[with T = ZANO::Mutex::Private::Implement]"))
        << plain_self.mTypeAbi.mName;
    EXPECT_TRUE(std::string(recursive_self.mTypeAbi.mName)
                    .ends_with("[with T = ZANO::RecursiveMutex::Private::Implement]"))
        << recursive_self.mTypeAbi.mName;
}

TEST(Mutexes, GuardReleasesWhenAnExceptionPasses) {
    ZANO::Mutex lock;
    // A non-empty text proves that the check did throw; without that, the guard would merely have
    // left its scope in the normal way.
    EXPECT_FALSE(zano_test::failure_text([&] {
                     const ZANO::ScopedGuard<ZANO::Mutex> anx(lock);
                     dynamic_assert(false);
                 }).empty());
    // This thread may try the lock again only because unwinding has run the guard's destructor.
    // The lock it gains is given back before the mutex is destroyed.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(Registry, OneObjectPerTypeInTheSlotsRegistry) {
    Counted &a = ZANO::GlobalStatic<Counted>::unique();
    EXPECT_EQ(a.mValue, 7);
    a.mValue = 8;
    EXPECT_EQ(&ZANO::GlobalStatic<Counted>::unique(), &a);
    EXPECT_NE(static_cast<void *>(&ZANO::GlobalStatic<std::int64_t>::unique()), static_cast<void *>(&a));
    // The slot holds the registry's holder, and the registry holds an entry for each key.
    auto *const holder = reinterpret_cast<ZANO::WeakRef::Holder *>(native_unique_compare_exchange(0, 0));
    // The exchange above acts as a plain read: replacing 0 by 0 leaves the slot unchanged whatever
    // it holds. The assertion has to stop the test on null, because the next line dereferences the
    // holder.
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->reference().mPointer, static_cast<void *>(&GlobalStaticEngine::static_unique()));
    GlobalStaticEngine::THIS_PACK &e = GlobalStaticEngine::static_unique();
    // The lookups walk containers shared by the whole process, so the registry's lock is held for
    // them. The unique calls stay above the guard: ZANO::Mutex is not recursive, and a call that
    // took it again on this thread could not proceed.
    const ZANO::ScopedGuard<ZANO::Mutex> anx(e.mMutex);
    EXPECT_NE(GlobalStaticEngine::find_clazz(String<char>(key_of<Counted>().c_str())), nullptr);
    EXPECT_EQ(GlobalStaticEngine::find_clazz(String<char>("class 'nothing'")), nullptr);
}

// The registry's layout is one contract among modules: the lock, two containers laid out as
// the entries and their set and kept empty, then the entries and their set.
TEST(Registry, TheRegistryKeepsItsReservedPairEmpty) {
    using PACK = GlobalStaticEngine::THIS_PACK;
    static_assert(std::is_same_v<decltype(PACK::mMutex), ZANO::Mutex>);
    static_assert(std::is_same_v<decltype(PACK::mReservedDeque), ZANO::Deque<std::int64_t>>);
    static_assert(std::is_same_v<decltype(PACK::mReservedSet), ZANO::HashSet<std::int64_t>>);
    static_assert(std::is_same_v<decltype(PACK::mClazzDeque), ZANO::Deque<GlobalStaticEngine::CLAZZ_NODE>>);
    static_assert(std::is_same_v<decltype(PACK::mClazzSet), ZANO::HashSet<std::int64_t>>);
    static_assert(sizeof(PACK::mReservedDeque) == sizeof(PACK::mClazzDeque));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(PACK, mMutex) < offsetof(PACK, mReservedDeque));
    static_assert(offsetof(PACK, mReservedDeque) + sizeof(PACK::mReservedDeque) <=
                  offsetof(PACK, mReservedSet));
    static_assert(offsetof(PACK, mReservedSet) + sizeof(PACK::mReservedSet) <= offsetof(PACK, mClazzDeque));
    static_assert(offsetof(PACK, mClazzDeque) < offsetof(PACK, mClazzSet));
#pragma GCC diagnostic pop
    // These two calls guarantee two entries even when this test runs alone. Other tests may have
    // added more, so the length is checked with a lower bound.
    ZANO::GlobalStatic<Counted>::unique();
    ZANO::GlobalStatic<std::int64_t>::unique();
    PACK &e = GlobalStaticEngine::static_unique();
    const ZANO::ScopedGuard<ZANO::Mutex> anx(e.mMutex);
    EXPECT_GE(e.mClazzDeque.length(), 2);
    EXPECT_EQ(e.mReservedDeque.length(), 0);
    EXPECT_EQ(e.mReservedDeque.size(), 0);
    EXPECT_EQ(e.mReservedSet.length(), 0);
}

// Each initialiser gives the module a strong reference of its own: to the registry in the slot,
// and to the object under the type's key, the one every later unique returns.
TEST(Registry, InitialisersGiveStrongReferences) {
    static_assert(std::is_same_v<decltype(GlobalStaticEngine::cache_unique()),
                                 ZANO::StrongRef<GlobalStaticEngine::THIS_PACK>>);
    static_assert(std::is_same_v<decltype(ZANO::GlobalStatic<Counted>::cache_unique()),
                                 ZANO::StrongRef<ZANO::GlobalStatic<Counted>::THIS_PACK>>);
    const ZANO::StrongRef<GlobalStaticEngine::THIS_PACK> registry = GlobalStaticEngine::cache_unique();
    ASSERT_TRUE(registry.exist());
    // The slot stores the holder's address as an integer, so equality means the returned reference
    // shares the registry's own holder and is not a second one around the same object.
    EXPECT_EQ(reinterpret_cast<std::int64_t>(registry.holder()), native_unique_compare_exchange(0, 0));
    EXPECT_EQ(&registry.to(), &GlobalStaticEngine::static_unique());
    const ZANO::StrongRef<ZANO::GlobalStatic<Counted>::THIS_PACK> object =
        ZANO::GlobalStatic<Counted>::cache_unique();
    ASSERT_TRUE(object.exist());
    EXPECT_EQ(&object.to().mSelf, &ZANO::GlobalStatic<Counted>::unique());
}

// The static counter outlives a failed construction. The first attempt sets mBuilt to 1 and fails
// 1 > 1; the second sets it to 2 and passes, so mBuilt tells which attempt produced the object.
struct FailsOnce {
    FailsOnce() : mBuilt(++builds) { dynamic_assert(mBuilt > 1); }
    static inline std::int64_t builds = 0;
    std::int64_t mBuilt;
};

// An object that fails to build leaves nothing in the registry: the next call builds it.
TEST(Registry, AnObjectThatFailedToBuildIsBuiltByTheNextCall) {
    EXPECT_TRUE(zano_test::is_check(zano_test::failure_text([] { ZANO::GlobalStatic<FailsOnce>::unique(); }),
                                    "mBuilt > 1", "FailsOnce", "tests/zano/zano_runtime_test.cpp"));
    // The empty text means that nothing failed this time. The value 2 shows that exactly one
    // further construction took place after the failed one.
    EXPECT_EQ(zano_test::failure_text([] { EXPECT_EQ(ZANO::GlobalStatic<FailsOnce>::unique().mBuilt, 2); }),
              "");
    EXPECT_EQ(&ZANO::GlobalStatic<FailsOnce>::unique(), &ZANO::GlobalStatic<FailsOnce>::unique());
}

// Two keys of one hash are told apart by their text: a forged set entry sends "b" to the
// entry of "a", and "b" still gets an entry of its own.
TEST(Registry, KeysOfOneHashStayApart) {
    // find_clazz and insert_clazz are called here directly, so the test itself holds the
    // registry's lock throughout. The keys begin with "test", unlike the class and template keys
    // of real types, and their entries stay in the registry afterwards.
    GlobalStaticEngine::THIS_PACK &e = GlobalStaticEngine::static_unique();
    const ZANO::ScopedGuard<ZANO::Mutex> anx(e.mMutex);
    const String<char> a("test 'collision a'");
    const String<char> b("test 'collision b'");
    GlobalStaticEngine::CLAZZ_NODE &node_a = GlobalStaticEngine::insert_clazz(a);
    // The set maps a key's hash to the position of its entry. Storing a's position under b's hash
    // imitates a collision without having to find two texts that hash alike.
    e.mClazzSet.add(b.hash(), e.mClazzSet.map(a.hash()));
    EXPECT_EQ(GlobalStaticEngine::find_clazz(b), nullptr);
    // The insertion must not settle for the entry the forged hash leads to, nor may it displace
    // it: the lookups below find each key under its own text.
    GlobalStaticEngine::CLAZZ_NODE *const node_b = &GlobalStaticEngine::insert_clazz(b);
    EXPECT_EQ(std_of(node_b->mClazzName), "test 'collision b'");
    EXPECT_EQ(GlobalStaticEngine::find_clazz(b), node_b);
    EXPECT_EQ(std_of(GlobalStaticEngine::find_clazz(a)->mClazzName), "test 'collision a'");
    static_cast<void>(node_a);
}

// Modules racing for an empty slot all end with the one registry that landed in it.
TEST(Registry, RacersForAnEmptySlotShareTheWinner) {
    // The race needs an empty slot, and emptying it would cut this process off from its registry,
    // so it happens in a child. Exit code 1 means the slot could not be cleared, 2 that a racer
    // ended with another registry or none.
    EXPECT_EQ(zano_test::exit_code_in_child([] {
                  const std::int64_t seen = native_unique_compare_exchange(0, 0);
                  // The exchange returns what the slot holds afterwards: with the value just seen
                  // as the expected one, success leaves 0.
                  if (seen != 0 && native_unique_compare_exchange(seen, 0) != 0)
                      return 1;
                  // Sized before any thread starts, so each racer assigns to an element of its own
                  // and the vector never reallocates under them.
                  std::vector<ZANO::StrongRef<GlobalStaticEngine::THIS_PACK>> found(8);
                  std::vector<std::thread> racers;
                  for (std::size_t i = 0; i < found.size(); i++)
                      racers.emplace_back([&found, i] { found[i] = GlobalStaticEngine::cache_unique(); });
                  // All racers must be done before the slot and the results are read, as the
                  // results are written without a lock.
                  for (auto &racer : racers)
                      racer.join();
                  const auto *const winner =
                      reinterpret_cast<ZANO::WeakRef::Holder *>(native_unique_compare_exchange(0, 0));
                  for (const auto &registry : found)
                      if (registry.holder() != winner || !registry.exist())
                          return 2;
                  return 0;
              }),
              0);
}

// Each accessor gives the whole duration in its unit, not a clock field: 65250 ms is 65 seconds
// and 1 minute, not 5 seconds past the minute. Truncation makes -1500 ms give -1 second, where
// rounding down would give -2.
TEST(Durations, UnitsTruncateTowardZero) {
    const struct {
        std::int64_t ms;
        std::int64_t hours, minutes, seconds, milliseconds, microseconds, nanoseconds;
    } kCases[] = {
        {1500, 0, 0, 1, 1500, 1500000, 1500000000},
        {-1500, 0, 0, -1, -1500, -1500000, -1500000000},
        {65250, 0, 1, 65, 65250, 65250000, 65250000000},
        {360000000000, 100000, 6000000, 360000000, 360000000000, 360000000000000, 360000000000000000},
    };
    for (const auto &c : kCases) {
        const Duration d(c.ms);
        EXPECT_EQ(d.hours(), c.hours) << c.ms;
        EXPECT_EQ(d.minutes(), c.minutes) << c.ms;
        EXPECT_EQ(d.seconds(), c.seconds) << c.ms;
        EXPECT_EQ(d.milliseconds(), c.milliseconds) << c.ms;
        EXPECT_EQ(d.microseconds(), c.microseconds) << c.ms;
        EXPECT_EQ(d.nanoseconds(), c.nanoseconds) << c.ms;
    }
    // 1500 - 2000 - 250 = -750, so intermediate and final values may be negative.
    const Duration sum = Duration(1500).add(Duration(-2000)).sub(Duration(250));
    EXPECT_EQ(sum.milliseconds(), -750);
    // A tick is 100 ns, ten to the microsecond, so 15 ticks are 1.5 microseconds and truncate to
    // 1.
    EXPECT_EQ(Duration::from_ticks(15).microseconds(), 1);
}

TEST(Durations, OverflowFailsACheck) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    // Each case leaves the 64-bit range in a different operation. The constructor multiplies
    // milliseconds by 10000: top / 10000 + 1 is 922337203685478, whose product ends in 4780000
    // where the maximum ends in 4775807. For nanoseconds, ticks are multiplied by 100, so top / 50
    // gives about twice the maximum.
    const std::vector<std::function<void()>> kCases = {
        [&] { Duration(top / 10000 + 1); },
        [&] { Duration::from_ticks(top).add(Duration::from_ticks(1)); },
        [&] { Duration::from_ticks(bottom).sub(Duration::from_ticks(1)); },
        [&] { Duration::from_ticks(top / 50).nanoseconds(); },
        [&] { TimePoint::from_ticks(top).add(Duration(1)); },
        [&] { TimePoint::from_ticks(bottom).sub(TimePoint::from_ticks(1)); },
    };
    for (const auto &proc : kCases)
        EXPECT_TRUE(zano_test::is_check(zano_test::failure_text(proc), "ticks_fit", "checked_", kRuntime));
}

// The local time of a few instants in three zones, one with summer time.
TEST(TimePoints, CalendarFieldsInTheLocalZone) {
    const char *const saved = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer getenv returned. Afterwards
    // saved serves only to tell whether the variable was set at all.
    const std::string saved_zone = saved != nullptr ? saved : "";
    // The fields are year, month, day, weekday, day of the year, hour, minute and second. Weekdays
    // count from Sunday as 1, so the Friday in the first row gives 6, and days of the year also
    // start at 1. The New York rows both start from noon UTC: summer time gives 8, winter time 7.
    const struct {
        const char *zone;
        std::int64_t seconds;
        std::vector<std::int64_t> fields;
    } kCases[] = {
        {"UTC", 86400, {1970, 1, 2, 6, 2, 0, 0, 0}},
        {"UTC", 1719835200 + 3723, {2024, 7, 1, 2, 183, 13, 2, 3}},
        {"Asia/Shanghai", 0, {1970, 1, 1, 5, 1, 8, 0, 0}},
        {"America/New_York", 1719835200, {2024, 7, 1, 2, 183, 8, 0, 0}},
        {"America/New_York", 1704110400, {2024, 1, 1, 2, 1, 7, 0, 0}},
    };
    for (const auto &c : kCases) {
        ::setenv("TZ", c.zone, 1);
        // A default time point is the Unix epoch and Duration takes milliseconds, hence the factor
        // of 1000.
        const TimePoint point = TimePoint().add(Duration(c.seconds * 1000));
        const ZANO::Array<std::int64_t, ZANO::ARGC<8>> fields = point.calendar();
        EXPECT_EQ(std::vector<std::int64_t>(&fields[0], &fields[0] + 8), c.fields)
            << c.zone << " " << c.seconds;
    }
    // An unset variable and an empty one are different states, so the zone is removed again if
    // there was none. Failed expectations above do not leave the loop, so this is still reached.
    if (saved != nullptr)
        ::setenv("TZ", saved_zone.c_str(), 1);
    else
        ::unsetenv("TZ");
}

TEST(TimePoints, NowAndDifferences) {
    const TimePoint point = TimePoint::now();
    const Duration zero = point.sub(point);
    EXPECT_EQ(zero.nanoseconds(), 0);
    EXPECT_EQ(zero.hours(), 0);
    const std::int64_t seconds = point.sub(TimePoint()).seconds();
    // The two clocks are read at different moments and seconds() drops the fraction, so the values
    // may differ slightly.
    EXPECT_NEAR(double(seconds), double(::time(nullptr)), 2.0);
    // 90061001 ms is 25 hours, 1 minute, 1 second and 1 ms. The hours do not wrap at 24, and the
    // smaller units are totals too, so the remainder picks out the part: 1501 minutes % 60 is 1.
    const TimePoint later = point.add(Duration(90061001));
    const Duration gap = later.sub(point);
    EXPECT_EQ(gap.hours(), 25);
    EXPECT_EQ(gap.minutes() % 60, 1);
    EXPECT_EQ(gap.seconds() % 60, 1);
    EXPECT_EQ(gap.milliseconds() % 1000, 1);
}

} // namespace
