// The descriptors of the types that the platform services hold or check: both forms of one type
// give one record whichever is asked first, and the name is the compiler's text for that type.
#include "zano_filesystem.hpp"
#include "zano_runtime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace {

using ZANO::ARGVP;
using ZANO::Class;
using ZANO::TYPEABI;

struct Described {
    TYPEABI mFirst;
    TYPEABI mSecond;
    std::int64_t mAlign;
    std::int64_t mSize;
    const char *mName;
};

// Even rows ask the twin first, odd rows the virtual form: the shared copy is made by either.
template <class T> Described described(const int &row, const char *const &name) {
    if (row % 2 == 0) {
        const TYPEABI first = Class<T>::static_type_abi(ARGVP<T>);
        return Described{first, Class<T>().type_abi(), alignof(T), sizeof(T), name};
    }
    const TYPEABI first = Class<T>().type_abi();
    return Described{first, Class<T>::static_type_abi(ARGVP<T>), alignof(T), sizeof(T), name};
}

} // namespace

TEST(TypeDescriptor, PlatformTypesAgreeInBothForms) {
    const auto release = [](int &) {};
    const int *const owner = nullptr;
    const auto handler = [owner] { return owner; };
    const Described kTypes[] = {
        described<ZANO::ConsoleService::Abstract>(0, "[with T = ZANO::ConsoleService::Abstract]"),
        described<ZANO::Duration::Abstract>(1, "[with T = ZANO::Duration::Abstract]"),
        described<ZANO::Mutex::Abstract>(2, "[with T = ZANO::Mutex::Abstract]"),
        described<ZANO::TimePoint::Abstract>(3, "[with T = ZANO::TimePoint::Abstract]"),
        described<ZANO::StreamLoader>(4, "[with T = ZANO::StreamLoader]"),
        described<ZANO::StreamLoader::Abstract>(5, "[with T = ZANO::StreamLoader::Abstract]"),
        described<ZANO::Buffer<char, ZANO::ARGC<-1>>>(6, "[with T = ZANO::Buffer<char, ZANO::ARGC<-1> >]"),
        described<void *>(7, "[with T = void*]"),
        described<int>(8, "[with T = int]"),
        described<std::remove_const_t<decltype(release)>>(9, "<lambda(int&)>]"),
        described<std::remove_const_t<decltype(handler)>>(10, "<lambda()>]"),
        described<ZANO::RecursiveMutex::Abstract>(11, "[with T = ZANO::RecursiveMutex::Abstract]"),
    };
    for (const Described &d : kTypes) {
        SCOPED_TRACE(d.mName);
        EXPECT_EQ(d.mFirst.mName, d.mSecond.mName);
        EXPECT_EQ(d.mFirst.mAlign, d.mAlign);
        EXPECT_EQ(d.mFirst.mSize, d.mSize);
        EXPECT_EQ(d.mSecond.mSize, d.mSize);
        const std::string name = d.mFirst.mName;
        EXPECT_EQ(name.rfind("ZANO::TYPEABI ZANO::Class<T>::type_abi() const ", 0), 0u) << name;
        EXPECT_EQ(name.size() - name.rfind(d.mName), std::string(d.mName).size()) << name;
    }
    // A release without captures is one byte; a handler capturing an address is that address.
    EXPECT_EQ(kTypes[9].mSize, 1);
    EXPECT_EQ(kTypes[9].mAlign, 1);
    EXPECT_EQ(kTypes[10].mSize, std::int64_t(sizeof(void *)));
    EXPECT_EQ(kTypes[10].mAlign, std::int64_t(alignof(void *)));
}
