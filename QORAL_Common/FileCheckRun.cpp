#include "FileCheckRun.hpp"

#include "ConsistencyProc.hpp"

#include "zano_filesystem.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace QORAL {

using namespace ZANO;

namespace {
// A path's hash, eight units at a time: a run hashes every path it tests, and this hash never
// leaves the process. Never 0, which marks a free slot.
std::uint64_t path_hash(const char *const &text, const std::size_t &len) noexcept {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
    std::uint64_t ret = kMix ^ len;
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        ret = (ret ^ word) * 0xBF58476D1CE4E5B9ULL;
        ret ^= ret >> 31;
    }
    if (i < len) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, len - i);
        ret = (ret ^ word) * 0xBF58476D1CE4E5B9ULL;
    }
    ret ^= ret >> 29;
    ret *= 0x94D049BB133111EBULL;
    ret ^= ret >> 32;
    return ret != 0 ? ret : 1;
}

// NUL-ended texts appended in blocks that never move: growing copies nothing, so every page is
// written once, front to back. A text's place is its block's number in the high half and its
// offset in the low one, so places grow in the order the texts came.
class TEXT_BLOCKS {
public:
    std::uint64_t append(const char *const &text, const std::size_t &len) {
        if (mBlocks.empty() || mBlocks.back().mSize - mBlocks.back().mUsed < len + 1) {
            const std::size_t size = std::max(kBlock, len + 1);
            mBlocks.push_back(BLOCK{std::unique_ptr<char[]>(new char[size]), size, 0});
        }
        BLOCK &block = mBlocks.back();
        const std::uint64_t ret = std::uint64_t(mBlocks.size() - 1) << 32 | std::uint64_t(block.mUsed);
        std::memcpy(block.mUnits.get() + block.mUsed, text, len);
        block.mUnits[block.mUsed + len] = 0;
        block.mUsed += len + 1;
        return ret;
    }

    const char *at(const std::uint64_t &place) const noexcept {
        return mBlocks[std::size_t(place >> 32)].mUnits.get() + (place & 0xFFFFFFFFULL);
    }

    // The texts from place on are dropped.
    void truncate(const std::uint64_t &place) {
        const std::size_t block = std::size_t(place >> 32);
        if (block >= mBlocks.size())
            return;
        mBlocks.resize(block + 1);
        mBlocks.back().mUsed = std::size_t(place & 0xFFFFFFFFULL);
    }

    void clear() noexcept { std::vector<BLOCK>().swap(mBlocks); }

private:
    // Texts of a path's size: a block holds thousands. A longer text has a block of its own.
    static constexpr std::size_t kBlock = std::size_t(1) << 18;

    struct BLOCK {
        std::unique_ptr<char[]> mUnits;
        std::size_t mSize;
        std::size_t mUsed;
    };

    std::vector<BLOCK> mBlocks;
};

// A set of paths: each a text of TEXT_BLOCKS and a slot of a table at most three quarters
// full, searched from the slot its hash gives to the next free one. Most searches are of paths
// not in the set, and a slot lies anywhere in megabytes: a bit per hash in a table a sixteenth
// of the slots' size, which stays in the cache, answers most of them without reading a slot.
struct PATH_TABLE {
    struct SLOT {
        std::uint64_t mHash;
        std::uint64_t mText;
    };

    std::vector<SLOT> mSlots;
    std::vector<std::uint64_t> mBits;
    std::size_t mCount = 0;
    TEXT_BLOCKS mTexts;

    // Four bits per slot; the bit of a hash comes from bits the slot index does not use.
    std::size_t bit_of(const std::uint64_t &hash) const noexcept {
        return std::size_t(hash >> 40) & (mBits.size() * 64 - 1);
    }

    void mark(const std::uint64_t &hash) noexcept {
        const std::size_t bit = bit_of(hash);
        mBits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }

    void reset(const std::size_t &slots) {
        mSlots.assign(slots, SLOT{0, 0});
        mBits.assign(slots / 16, 0);
    }

    void clear() noexcept {
        std::vector<SLOT>().swap(mSlots);
        std::vector<std::uint64_t>().swap(mBits);
        mCount = 0;
        mTexts.clear();
    }

    // The slot that holds the path, or the free slot where it goes.
    std::size_t search(const std::uint64_t &hash, const char *const &text, const std::size_t &len) const {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t ix = std::size_t(hash) & mask;; ix = (ix + 1) & mask) {
            const SLOT &slot = mSlots[ix];
            if (slot.mHash == 0)
                return ix;
            if (slot.mHash == hash) {
                const char *const kept = mTexts.at(slot.mText);
                if (std::memcmp(kept, text, len) == 0 && kept[len] == 0)
                    return ix;
            }
        }
    }

    bool holds(const std::uint64_t &hash, const char *const &text, const std::size_t &len) const {
        if (mSlots.empty())
            return false;
        const std::size_t bit = bit_of(hash);
        if ((mBits[bit / 64] >> (bit % 64) & 1) == 0)
            return false;
        return mSlots[search(hash, text, len)].mHash != 0;
    }

    // The bit and the slot a search of the hash reads first, fetched ahead of it: ahead of a
    // test of the system, which would evict them, or of a later search.
    void prefetch(const std::uint64_t &hash) const noexcept {
        if (mSlots.empty())
            return;
        __builtin_prefetch(&mBits[bit_of(hash) / 64]);
        __builtin_prefetch(&mSlots[std::size_t(hash) & (mSlots.size() - 1)], 1);
    }

    // Only the paths whose texts lie before place: those added since are dropped.
    void truncate(const std::uint64_t &place) {
        rebuild(mSlots.size(), place);
        mTexts.truncate(place);
    }

    // A path the set does not hold; the table doubles when it would be more than three
    // quarters full. Returns the place of its text.
    std::uint64_t add(const std::uint64_t &hash, const char *const &text, const std::size_t &len) {
        if (mSlots.empty())
            reset(1024);
        const std::size_t free = search(hash, text, len);
        const std::uint64_t place = mTexts.append(text, len);
        mSlots[free] = SLOT{hash, place};
        mark(hash);
        mCount++;
        if (4 * mCount > 3 * mSlots.size())
            rebuild(2 * mSlots.size(), UINT64_MAX);
        return place;
    }

private:
    // A table of size slots holding the paths whose texts lie before place.
    void rebuild(const std::size_t &size, const std::uint64_t &place) {
        std::vector<SLOT> slots;
        slots.swap(mSlots);
        reset(size);
        mCount = 0;
        const std::size_t mask = size - 1;
        for (const SLOT &slot : slots) {
            if (slot.mHash == 0 || slot.mText >= place)
                continue;
            std::size_t ix = std::size_t(slot.mHash) & mask;
            while (mSlots[ix].mHash != 0)
                ix = (ix + 1) & mask;
            mSlots[ix] = slot;
            mark(slot.mHash);
            mCount++;
        }
    }
};

// The outermost run of each thread; null where none lives.
thread_local FileCheckRun::PACK *current_run = nullptr;

} // namespace

// The paths a run found, and how many UnkeptFileChecks of its thread are alive.
struct FileCheckRun::PACK {
    std::int64_t mUnkept = 0;
    PATH_TABLE mFound;

    bool kept() const noexcept { return mUnkept == 0; }
};

namespace {

// The calling thread's run when it keeps what it finds; null otherwise.
FileCheckRun::PACK *keeping_run() noexcept {
    FileCheckRun::PACK *const run = current_run;
    return run != nullptr && run->kept() ? run : nullptr;
}

} // namespace

FileCheckRun::FileCheckRun() : mPack(current_run == nullptr ? std::make_unique<PACK>() : nullptr) {
    if (mPack != nullptr)
        current_run = mPack.get();
}

FileCheckRun::~FileCheckRun() noexcept {
    if (mPack != nullptr)
        current_run = nullptr;
}

bool FileCheckRun::find_file(const String<char> &path) {
    PACK *const run = keeping_run();
    // An empty path is never found, so it is never kept.
    if (run == nullptr || path.empty())
        return FileSystemProc::find_file(path);
    const char *const text = path.c_text();
    const std::size_t len = std::strlen(text);
    const std::uint64_t hash = path_hash(text, len);
    if (run->mFound.holds(hash, text, len))
        return true;
    // The slot the path will take is fetched while the system tests the file.
    run->mFound.prefetch(hash);
    if (!FileSystemProc::find_file(path))
        return false;
    run->mFound.add(hash, text, len);
    return true;
}

UnkeptFileChecks::UnkeptFileChecks() : mRun(current_run) {
    if (mRun != nullptr)
        mRun->mUnkept++;
}

UnkeptFileChecks::~UnkeptFileChecks() noexcept {
    if (mRun != nullptr)
        mRun->mUnkept--;
}

struct FileCheckBatch::PACK {
    // A path the run keeps waits a few adds before it is looked up in the run's set, while its
    // slot is fetched: the set lies in megabytes and most paths are new to it.
    static constexpr std::size_t kAhead = 16;

    struct WAITING {
        std::uint64_t mHash;
        std::size_t mText;
        std::size_t mLength;
    };

    // The paths to test in order: those the run keeps by their place in the run's set (mKept),
    // any other by its place in mOwn.
    std::vector<std::uint64_t> mPlaces;
    std::vector<bool> mKept;
    TEXT_BLOCKS mOwn;
    // The texts of the waiting paths, each NUL-ended, from mWaiting[mFirst] on.
    std::string mStaged;
    WAITING mWaiting[kAhead];
    std::size_t mFirst = 0;
    std::size_t mCount = 0;
    // The run of the thread that made the batch, if any.
    FileCheckRun::PACK *mRun = nullptr;

    void wait(const std::uint64_t &hash, const char *const &text, const std::size_t &len) {
        // What the decided paths left at the front goes once it outweighs what waits.
        if (mCount == 0) {
            mStaged.clear();
        } else if (mWaiting[mFirst].mText > 4096) {
            const std::size_t gone = mWaiting[mFirst].mText;
            mStaged.erase(0, gone);
            for (std::size_t k = 0; k < mCount; k++)
                mWaiting[(mFirst + k) % kAhead].mText -= gone;
        }
        mWaiting[(mFirst + mCount) % kAhead] = WAITING{hash, mStaged.size(), len};
        mStaged.append(text, len);
        mStaged.push_back(0);
        mCount++;
    }

    // The oldest waiting path: skipped when the run found it already, otherwise entered in the
    // run's set to be tested, so that a later copy of it is skipped.
    void decide(PATH_TABLE &found) {
        const WAITING oldest = mWaiting[mFirst];
        mFirst = (mFirst + 1) % kAhead;
        mCount--;
        const char *const text = mStaged.c_str() + oldest.mText;
        if (found.holds(oldest.mHash, text, oldest.mLength))
            return;
        mPlaces.push_back(found.add(oldest.mHash, text, oldest.mLength));
        mKept.push_back(true);
    }

    // Empty again, for the same run.
    void reset() {
        FileCheckRun::PACK *const run = mRun;
        *this = PACK();
        mRun = run;
    }

    // Only a batch of a keeping run has paths waiting.
    void decide_all() {
        while (mCount > 0)
            decide(mRun->mFound);
    }

    const char *text(const std::size_t &i) const {
        return mKept[i] ? mRun->mFound.mTexts.at(mPlaces[i]) : mOwn.at(mPlaces[i]);
    }
};

FileCheckBatch::FileCheckBatch() : mPack(std::make_unique<PACK>()) { mPack->mRun = current_run; }

// A batch dropped before its tests (a failure while it was filled) has entered paths in the
// run's set that nobody tested: the set forgets what it found, so that each is tested again.
FileCheckBatch::~FileCheckBatch() noexcept {
    for (const bool kept : mPack->mKept) {
        if (kept) {
            mPack->mRun->mFound.clear();
            return;
        }
    }
}

void FileCheckBatch::add(const String<char> &path) {
    PACK &pack = *mPack;
    const char *const text = path.c_text();
    const std::size_t len = std::strlen(text);
    if (pack.mRun != nullptr && pack.mRun->kept() && len > 0) {
        PATH_TABLE &found = pack.mRun->mFound;
        if (pack.mCount == PACK::kAhead)
            pack.decide(found);
        const std::uint64_t hash = path_hash(text, len);
        found.prefetch(hash);
        pack.wait(hash, text, len);
        return;
    }
    pack.decide_all();
    pack.mPlaces.push_back(pack.mOwn.append(text, len));
    pack.mKept.push_back(false);
}

void FileCheckBatch::run() {
    PACK &pack = *mPack;
    pack.decide_all();
    const std::size_t count = pack.mPlaces.size();
    // Nothing but the tests runs between them: each test evicts what the caches held, so the
    // texts a few tests ahead are fetched while the system works.
    constexpr std::size_t kAhead = 4;
    std::size_t missing = 0;
    while (missing < count) {
        if (missing + kAhead < count)
            __builtin_prefetch(pack.text(missing + kAhead));
        if (!FileSystemProc::find_file(pack.text(missing)))
            break;
        missing++;
    }
    FileCheckRun::PACK *const run = pack.mRun;
    if (missing == count) {
        pack.reset();
        return;
    }
    // The rest is tested one by one from the missing path on, after the run's set has
    // forgotten what was not found or not tested: the missing path fails as its own test does,
    // with the same lines and check (or, if it has come meanwhile, the tests go on).
    std::vector<String<char>> rest;
    rest.reserve(count - missing);
    for (std::size_t i = missing; i < count; i++)
        rest.emplace_back(pack.text(i));
    for (std::size_t i = missing; i < count; i++) {
        if (pack.mKept[i]) {
            run->mFound.truncate(pack.mPlaces[i]);
            break;
        }
    }
    pack.reset();
    for (const String<char> &path : rest)
        ConsistencyProc::check_file_existance(path);
}

} // namespace QORAL
