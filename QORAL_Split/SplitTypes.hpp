#pragma once
// The split types the dispatcher serves, in the order it compares them: SPLIT_TYPE(N) is the type
// "SPLIT_V<N>", served by variant N. The declarations of the variants' makers, the count of the
// dispatch table's rows and the rows themselves are all made from this one list, so a new type
// is one line here. A user of the list defines what one entry makes, expands the list and drops
// the definition again:
//     #define QORAL_DISPATCH_ROW(N) {"SPLIT_V" #N, &make_variant<ZANO::ARGC<N>>},
//     QORAL_SPLIT_TYPES(QORAL_DISPATCH_ROW)
//     #undef QORAL_DISPATCH_ROW

#define QORAL_SPLIT_TYPES(SPLIT_TYPE)                                                                        \
    SPLIT_TYPE(1)                                                                                            \
    SPLIT_TYPE(2)                                                                                            \
    SPLIT_TYPE(3)                                                                                            \
    SPLIT_TYPE(6)                                                                                            \
    SPLIT_TYPE(7)                                                                                            \
    SPLIT_TYPE(8)                                                                                            \
    SPLIT_TYPE(11)                                                                                           \
    SPLIT_TYPE(12)                                                                                           \
    SPLIT_TYPE(13)                                                                                           \
    SPLIT_TYPE(14)                                                                                           \
    SPLIT_TYPE(15)                                                                                           \
    SPLIT_TYPE(16)                                                                                           \
    SPLIT_TYPE(17)                                                                                           \
    SPLIT_TYPE(18)                                                                                           \
    SPLIT_TYPE(20)                                                                                           \
    SPLIT_TYPE(22)                                                                                           \
    SPLIT_TYPE(23)                                                                                           \
    SPLIT_TYPE(24)                                                                                           \
    SPLIT_TYPE(25)                                                                                           \
    SPLIT_TYPE(26)                                                                                           \
    SPLIT_TYPE(27)                                                                                           \
    SPLIT_TYPE(28)                                                                                           \
    SPLIT_TYPE(29)                                                                                           \
    SPLIT_TYPE(30)
