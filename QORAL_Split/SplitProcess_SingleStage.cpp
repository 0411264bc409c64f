#include "SplitProcess_SingleStage.hpp"
// Variants 11, 13, 15, 23 and 24 ("SPLIT_V11" ...): scenes whose later stages need no capture
// data, so the split only names the stages to run. One class body serves all five; they differ in
// their stage tables, and variant 13 declares its split task's inputs in the other order.

namespace QORAL {

using ZANO::ARGC;

namespace {

constexpr SplitToolkit::SPLIT_BLOCK kStages11[] = {{"VideoROIProcess", ""}, {"SkyboxProcess", ""}};
constexpr SplitToolkit::SPLIT_BLOCK kStages13[] = {{"VideoTransferProcess", ""}, {"SkyboxProcess", ""}};
constexpr SplitToolkit::SPLIT_BLOCK kStages15[] = {{"FinalFreeSpaceProcess", ""}};
constexpr SplitToolkit::SPLIT_BLOCK kStages23[] = {{"LauncherProcess", ""}};
constexpr SplitToolkit::SPLIT_BLOCK kStages24[] = {{"ImageFilterProcess", ""}, {"SkyboxProcess", ""}};

} // namespace

template <>
class SplitProcess::Private::Implement<ARGC<11>> final : public SingleStageFrame<ARGC<11>, kStages11> {};

template <>
class SplitProcess::Private::Implement<ARGC<13>> final
    : public SingleStageFrame<ARGC<13>, kStages13, SPLIT_TASK::STAGES_SETTING_FIRST> {};

template <>
class SplitProcess::Private::Implement<ARGC<15>> final : public SingleStageFrame<ARGC<15>, kStages15> {};

template <>
class SplitProcess::Private::Implement<ARGC<23>> final : public SingleStageFrame<ARGC<23>, kStages23> {};

template <>
class SplitProcess::Private::Implement<ARGC<24>> final : public SingleStageFrame<ARGC<24>, kStages24> {};

template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<11>>();
template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<13>>();
template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<15>>();
template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<23>>();
template ZANO::StrongRef<Process> SplitProcess::Private::make_variant<ARGC<24>>();

} // namespace QORAL
