#include "SplitProcess_PointCloud.hpp"
// Variant 25, "SPLIT_V25": the point-cloud captures of variant 16, of the "slam2" kind: the same
// graph, files and messages but for the banner and "pelta_type".

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks25[] = {
    {"Common", "slam2"},      {"StereoRotStitchMainProcess", ""}, {"PELTAMainProcess", ""},
    {"ICPMatrixProcess", ""}, {"PointCloudProcess", ""},          {"FinalFreeSpaceProcess", ""},
    {"SkyboxProcess", ""},    {"PointCloudColorProcess", ""},     {"MeshPackageProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<25>> final : public PointCloudFrame<ARGC<25>, kSplitBlocks25> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<25>>();

} // namespace QORAL
