#include "SplitProcess_Depth.hpp"
// Variant 14, "SPLIT_V14": depth captures whose points each give one view with a depth map and an
// intensity image; the image maps of the scene, and the point-cloud and mesh stages. Variant 22
// is this variant with two more stages.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks14[] = {
    {"Common", "sfm"},        {"StereoRotStitchMainProcess", ""}, {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""}, {"PointCloudProcess", ""},          {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},    {"PointCloudColorProcess", ""},     {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<14>> final : public DepthFrame<ARGC<14>, kSplitBlocks14> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<14>>();

} // namespace QORAL
