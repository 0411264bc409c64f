#include "SplitProcess_SingleFloor.hpp"
// Variant 30, "SPLIT_V30": the scenes of variant 29, with meshing and automatic texturing before
// the mesh package.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks30[] = {
    {"Common", "other"},
    {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""},
    {"PointCloudProcess", ""},
    {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},
    {"PointCloudColorProcess", ""},
    {"PELTAMeshProcess", ""},
    {"AutoTextureProcess", ""},
    {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<30>> final : public SingleFloorFrame<ARGC<30>, kSplitBlocks30> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<30>>();

} // namespace QORAL
