#include "SplitProcess_PlainDepth.hpp"
// Variant 27, "SPLIT_V27": the depth captures of variant 20 from a scanner file ("pelta_type"
// "e57"), for stitching and reconstruction only.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks27[] = {
    {"Common", "e57"},
    {"StereoRotStitchMainProcess", ""},
    {"PELTAMainProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<27>> final : public PlainDepthFrame<ARGC<27>, kSplitBlocks27> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<27>>();

} // namespace QORAL
