#pragma once
// The fuzz input as the read-only view the readers take.

#include "zano_serialization.hpp"

#include <cstdint>

namespace fuzz {

inline ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> view_of(const ZANO::STRU8 *const &data,
                                                         const std::int64_t &size) {
    if (size == 0)
        return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>();
    return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>(ZANO::ARGVP<ZANO::ARGC<0>>,
                                                     reinterpret_cast<const ZANO::STRU8(*)[]>(data), size);
}

} // namespace fuzz
