#include "SplitProcess.hpp"
// The fusion factory and the frame of its process. The graph that merges the upload lists is not
// part of this build yet: execute says so and fails, so no run passes for a fusion.

namespace QORAL {

using ZANO::String;
using ZANO::StrongRef;

class FusionProcess {
public:
    struct Private {
        class Implement;
    };
};

class FusionProcess::Private::Implement final : public Process {
public:
    Implement() : mWorkingPath(), mWorkingName(), mSyntaxTree() {}

    void initialize(const String<char> &path) override {
        String<char> working_path = ZANO::FileSystemProc::absolute_path(path);
        String<char> working_name = SplitProcess::Private::working_name_of(path);
        {
            // The new name, checked under the field's own name before the field changes.
            const String<char> &mWorkingName = working_name;
            dynamic_assert(!mWorkingName.empty ());
        }
        mWorkingPath = std::move(working_path);
        mWorkingName = std::move(working_name);
    }

    void execute() override {
        const bool fusion_process_available = false;
        ConsoleProc::error("fusion process is not available in this build");
        dynamic_assert(fusion_process_available);
    }

    String<char> mWorkingPath;
    String<char> mWorkingName;
    ZANO::SyntaxTree mSyntaxTree;
};

__attribute__((visibility("default"))) StrongRef<Process> create_FusionProcess() {
    return StrongRef<Process>(StrongRef<FusionProcess::Private::Implement>::make());
}

} // namespace QORAL
