#include "SplitProcess_Depth.hpp"
// Variant 22, "SPLIT_V22": the depth captures of variant 14, split as variant 14 splits them, with
// the meshing and automatic texturing stages between the point-cloud colouring and the mesh
// package.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks22[] = {
    {"Common", "sfm"},          {"StereoRotStitchMainProcess", ""}, {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""},   {"PointCloudProcess", ""},          {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},      {"PointCloudColorProcess", ""},     {"PELTAMeshProcess", ""},
    {"AutoTextureProcess", ""}, {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<22>> final : public DepthFrame<ARGC<22>, kSplitBlocks22> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<22>>();

} // namespace QORAL
