#include "SplitProcess_PointCloud.hpp"
// Variant 16, "SPLIT_V16": point-cloud captures of the "slam3" kind, from stitching to the mesh
// package. Variant 25 is this variant for captures of the "slam2" kind.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks16[] = {
    {"Common", "slam3"},      {"StereoRotStitchMainProcess", ""}, {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""}, {"PointCloudProcess", ""},          {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},    {"PointCloudColorProcess", ""},     {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<16>> final : public PointCloudFrame<ARGC<16>, kSplitBlocks16> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<16>>();

} // namespace QORAL
