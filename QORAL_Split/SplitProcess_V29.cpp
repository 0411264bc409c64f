#include "SplitProcess_SingleFloor.hpp"
// Variant 29, "SPLIT_V29": a scene with one fixed floor and no capture description, for the
// point-cloud stages ending in the mesh package. Variant 30 adds meshing and texturing.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks29[] = {
    {"Common", "other"},
    {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""},
    {"PointCloudProcess", ""},
    {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},
    {"PointCloudColorProcess", ""},
    {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<29>> final : public SingleFloorFrame<ARGC<29>, kSplitBlocks29> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<29>>();

} // namespace QORAL
