#pragma once
// Private members reached without a friend in the library: an explicit instantiation may name a
// private member, and a static member it defines copies the member pointer into the tag before
// main runs. A member that is missing, renamed or not of the stated type fails the build.
//
//     ZANO_TEST_PRIVATE_MEMBER(SetRotateLeft, void (Set<std::int64_t>::*)(const std::int64_t &),
//                              &Set<std::int64_t>::rotate_left);
//     ... (set.*SetRotateLeft::sMember)(set.mRoot);
//
// At global scope: the instantiation must stand in a namespace that encloses zano_test.

#include <type_traits>

namespace zano_test {

template <class TAG, auto MEMBER> struct PrivateMember {
    static_assert(std::is_same_v<decltype(MEMBER), typename TAG::TYPE>, "the member has the stated type");
    static inline const bool sFilled = (TAG::sMember = MEMBER, true);
};

} // namespace zano_test

#define ZANO_TEST_PRIVATE_MEMBER(TAG, MEMBER_TYPE, MEMBER)                                                   \
    struct TAG {                                                                                             \
        using TYPE = MEMBER_TYPE;                                                                            \
        static inline TYPE sMember = nullptr;                                                                \
    };                                                                                                       \
    template struct zano_test::PrivateMember<TAG, MEMBER>
