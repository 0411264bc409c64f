#include "SplitToolkit.hpp"
// Variant 6, "SPLIT_V6": scenes that need no capture data. Nothing under "capture/" is read or
// copied; the split task runs the conversion of a finished model ("pelta_type" "obj2txt") and the
// skybox stage.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kSplitBlocks6[] = {
    {"Common", "obj2txt"},
    {"PELTAMainProcess", ""},
    {"SkyboxProcess", ""},
};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<6>> final : public SplitProcess::Private::VariantFrame<ARGC<6>> {
public:
    using ACT_mSplitDataJson = ToolkitNodes<ARGC<6>, kSplitBlocks6>::ACT_mSplitDataJson;

    void execute() override { execute_actions<ACT_mWorkingPath, ACT_mSplitDataJson, ACT_mProjectJson>(); }
};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<6>>();

} // namespace QORAL
