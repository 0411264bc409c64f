// A plug-in built the way libQORAL_Split.so is: every symbol hidden but the factory, the
// foundation linked in, failures leaving it as ZANO::Exception.
#include "test_process.hpp"

namespace plugin_test {
namespace {

class ProcessImpl final : public Process {
public:
    ProcessImpl() : mValue(0), mDestroyed(nullptr), mScratch(ZANO::SharedRef<std::int64_t>::make(0)) {}

    ~ProcessImpl() override {
        if (mDestroyed != nullptr)
            *mDestroyed = 1;
    }

    void initialize(const std::int64_t &value, std::int64_t *const &destroyed) override {
        dynamic_assert(value >= 0);
        mValue = value;
        mDestroyed = destroyed;
    }

    std::int64_t execute() override {
        dynamic_assert(mValue != 13);
        mScratch.to() += mValue;
        return 2 * mScratch.to();
    }

private:
    std::int64_t mValue;
    std::int64_t *mDestroyed;
    ZANO::SharedRef<std::int64_t> mScratch;
};

} // namespace

__attribute__((visibility("default"))) ZANO::StrongRef<Process> create_Process() {
    return ZANO::StrongRef<ProcessImpl>::make();
}

} // namespace plugin_test
