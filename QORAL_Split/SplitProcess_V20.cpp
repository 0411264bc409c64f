#include "SplitProcess_PlainDepth.hpp"
// Variant 20, "SPLIT_V20": depth captures without image maps, for the point-cloud, meshing and
// automatic texturing stages. Variant 27 stops after stitching and reconstruction.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks20[] = {
    {"Common", "sfm"},        {"StereoRotStitchMainProcess", ""}, {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""}, {"PointCloudProcess", ""},          {"PointCloudColorProcess", ""},
    {"PELTAMeshProcess", ""}, {"AutoTextureProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<20>> final : public PlainDepthFrame<ARGC<20>, kSplitBlocks20> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<20>>();

} // namespace QORAL
