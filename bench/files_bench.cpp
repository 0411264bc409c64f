// Copying a 1 GiB file with copy_file against cp, and loading and saving 10^4 small files
// (against plain open/write/close, which replaces nothing atomically): saves of new files, of
// other bytes over old files, and of the bytes the files hold already (a re-run). Files live in a fresh
// folder under $QORAL_BENCH_DIR, else the temporary folder; the page cache is warm for both
// sides of each comparison.
#include "zano_debugger.hpp"
#include "zano_filesystem.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using ZANO::FileSystemProc;
using ZANO::String;

// A whole number of the 1 MiB blocks that big_source writes (2^30 / 2^20 = 1024), so its loop ends
// on exactly this size.
constexpr std::int64_t kBigSize = std::int64_t(1) << 30;
constexpr int kSmallCount = 10000;
constexpr std::int64_t kSmallSize = 1024;

// Owns the folder the files of a run live in: the constructor makes it under a unique name and the
// destructor removes it with all it holds.
class BenchFolder {
public:
    BenchFolder() : mPath() {
        const char *const base = std::getenv("QORAL_BENCH_DIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zano_files_bench.XXXXXX";
        // mkdtemp writes the unique name over the six X in place, so the pattern has to be a
        // writable string.
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern + "/";
    }
    ~BenchFolder() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing, as
        // an exception leaving a destructor would end the program.
        std::filesystem::remove_all(mPath, ignored);
    }
    String<char> at(const std::string &name) const { return String<char>((mPath + name).c_str()); }
    std::string path(const std::string &name) const { return mPath + name; }

private:
    std::string mPath;
};

// The folder is made on the first call and removed at normal program exit, so all benchmarks of
// one run share it and see the files that earlier ones left.
const BenchFolder &folder() {
    static const BenchFolder ret;
    return ret;
}

// The 1 GiB source, written once.
const String<char> &big_source() {
    // The lambda runs once, on the first call, so a run filtered to the small-file benchmarks
    // never writes the 1 GiB. Benchmarks call this before their timed loop, which keeps the
    // writing out of the figures.
    static const String<char> ret = [] {
        const std::string path = folder().path("big.bin");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> block(1 << 20);
        // As 131 is odd, the pattern goes through all 256 byte values before it repeats: i = 0
        // gives 7, i = 1 gives 138, i = 2 gives 269, which is 13 modulo 256.
        for (std::size_t i = 0; i < block.size(); i++)
            block[i] = char(i * 131 + 7);
        // Each pass must write a full block. A short write, on a full disk for instance, aborts
        // the run rather than leaving a smaller source that would falsify the throughput.
        for (std::int64_t done = 0; done < kBigSize; done += std::int64_t(block.size()))
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                std::abort();
        ::close(fd);
        return folder().at("big.bin");
    }();
    return ret;
}

void BM_CopyFile1GiB(benchmark::State &state) {
    const String<char> &source = big_source();
    const String<char> target = folder().at("copy.bin");
    for (auto _ : state) {
        FileSystemProc::copy_file(target, source);
        state.PauseTiming();
        // Erasing the copy with the clock stopped makes every iteration create its target anew,
        // and keeps at most one copy beside the source on disk.
        FileSystemProc::erase_file(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

// The same work as BM_CopyFile1GiB done by the cp command, so the time includes launching it.
// Source, target and the untimed erase match, and must stay matched for the two figures to be
// comparable.
void BM_Cp1GiB(benchmark::State &state) {
    const String<char> &source = big_source();
    const String<char> target = folder().at("copy.bin");
    // cp takes the source before the target, the reverse of the argument order of copy_file.
    ZANO::Deque<String<char>> command;
    command.add(String<char>("cp"));
    command.add(source);
    command.add(target);
    for (auto _ : state) {
        if (ZANO::GlobalRuntime::system_exec(command) != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        FileSystemProc::erase_file(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

std::vector<String<char>> small_names() {
    std::vector<String<char>> ret;
    // An existing directory is no error here, so each benchmark can call this function. All of
    // them get the same names, small/0.json to small/9999.json, and so work on the same files.
    std::filesystem::create_directory(folder().path("small"));
    for (int i = 0; i < kSmallCount; i++)
        ret.push_back(folder().at("small/" + std::to_string(i) + ".json"));
    return ret;
}

const std::string &small_content() {
    // Being static, the string keeps its bytes at one address until exit, so the pointers that
    // small_bytes and the plain writer take from it stay valid.
    static const std::string ret(std::size_t(kSmallSize), 'j');
    return ret;
}

ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> small_bytes() {
    // The length is passed apart from the pointer, so kSmallSize has to equal the length of
    // small_content, which is built from the same constant.
    return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>(
        ZANO::ARGVP<ZANO::ARGC<0>>, reinterpret_cast<const ZANO::STRU8(*)[]>(small_content().data()),
        kSmallSize);
}

// The bytes of small_bytes with the first unit changed.
ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> other_small_bytes() {
    // One "k" and 1023 "j" make 1024 bytes again. The two contents have equal size and differ in
    // the first byte, so comparing sizes alone can't tell a changed file from an unchanged one.
    static const std::string ret = "k" + small_content().substr(1);
    return ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>>(
        ZANO::ARGVP<ZANO::ARGC<0>>, reinterpret_cast<const ZANO::STRU8(*)[]>(ret.data()), kSmallSize);
}

void BM_SaveNewSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> bytes = small_bytes();
    for (auto _ : state) {
        // Files from the previous round or an earlier benchmark are erased off the clock, so that
        // every timed save meets a name with no file.
        state.PauseTiming();
        for (const String<char> &name : names)
            FileSystemProc::erase_file(name);
        state.ResumeTiming();
        for (const String<char> &name : names)
            FileSystemProc::save_file(name, bytes);
    }
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

void BM_SaveChangedSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> contents[2] = {small_bytes(), other_small_bytes()};
    // This untimed pass puts known bytes in all files, whatever an earlier benchmark left there.
    for (const String<char> &name : names)
        FileSystemProc::save_file(name, contents[0]);
    std::int64_t round = 0;
    for (auto _ : state) {
        // Counting before the saves makes the first round write contents[1] over the contents[0]
        // saved above, the second contents[0] again, and so on. No round saves the bytes already
        // in the files.
        round++;
        for (const String<char> &name : names)
            FileSystemProc::save_file(name, contents[round % 2]);
    }
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

// Every save is of the bytes the file holds, as in a re-run.
void BM_SaveSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> bytes = small_bytes();
    // Saved once off the clock, so that the first timed round already finds its own bytes in
    // place.
    for (const String<char> &name : names)
        FileSystemProc::save_file(name, bytes);
    for (auto _ : state)
        for (const String<char> &name : names)
            FileSystemProc::save_file(name, bytes);
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

void BM_PlainWriteSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    for (auto _ : state) {
        for (const String<char> &name : names) {
            // O_TRUNC empties an existing file and the write refills it in place, so a reader
            // could see it empty or partly written. This is the cheaper behaviour the save
            // benchmarks are held against.
            const int fd = ::open(name.mString.mBuffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (::write(fd, small_content().data(), small_content().size()) !=
                ssize_t(small_content().size()))
                state.SkipWithError("write failed");
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

void BM_LoadSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> bytes = small_bytes();
    for (const String<char> &name : names)
        FileSystemProc::save_file(name, bytes);
    // Adding up the sizes and handing the sum to DoNotOptimize gives the loads a result that is
    // used, so the compiler can't drop them.
    std::int64_t total = 0;
    for (auto _ : state)
        for (const String<char> &name : names)
            total += FileSystemProc::load_file(name).size();
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

void BM_PlainReadSmallFiles(benchmark::State &state) {
    const std::vector<String<char>> names = small_names();
    const ZANO::Buffer<ZANO::STRU8, ZANO::ARGC<-4>> bytes = small_bytes();
    for (const String<char> &name : names)
        FileSystemProc::save_file(name, bytes);
    // One block serves all files, so the loop allocates nothing per file. At twice the file size
    // it has room for a whole file in one read.
    std::vector<char> block(std::size_t(kSmallSize) * 2);
    std::int64_t total = 0;
    for (auto _ : state) {
        for (const String<char> &name : names) {
            const int fd = ::open(name.mString.mBuffer, O_RDONLY | O_CLOEXEC);
            total += ::read(fd, block.data(), block.size());
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

// Five copies in each of three repetitions make 15 GiB per benchmark. Real time is needed for the
// pair, as the CPU time of this process leaves out what a child process such as cp spends.
BENCHMARK(BM_CopyFile1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_Cp1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_SaveNewSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveChangedSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// This one prepares no files. In the registered order it overwrites those of the save benchmarks,
// while filtered to run alone its first round creates them.
BENCHMARK(BM_PlainWriteSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainReadSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
