/*
 * Backs locks, time values, a process-wide class registry and the console log with concrete
 * objects that public handles forward to. Each implementation derives from an abstract interface
 * and is held through a strong reference. Durations and time points are immutable tick counts, so
 * arithmetic builds new objects and overflow fails a check. The registry is published once through
 * a compare-exchange slot that modules share, then reached by reference. A console message is
 * filtered by level, formatted, written to standard output and, once a folder is linked, formatted
 * again as a log line that may rotate the log file.
 */
#include "zano_runtime.hpp"
// The portable part of the runtime services. The clock, local time and the console's output
// come from zano_debugger_posix.cpp; the log file goes through zano_filesystem.

#include "QORAL_Runtime.hpp"
#include "zano_debugger.hpp"
#include "zano_filesystem.hpp"

#include <mutex>
#include <tr2/type_traits> // direct_bases, for the layout checks of the locks
#include <type_traits>

namespace ZANO {

// ---------------------------------------------------------------------------------------------
// Mutexes

namespace {
// The typed view of an immutable or locked implementation, marked read-only.
template <class T> Reference read_only_reference(const T &self) noexcept {
    // The cast only lets reference_of take the object; the flag set next restores the promise of
    // constness, so it has to be set before the reference is handed out.
    Reference ret = ::ZANO::Private::reference_of(const_cast<T &>(self));
    ret.mReadOnly = true;
    return ret;
}

// A platform lock call that fails is a broken invariant: it becomes a failed check, so that
// only the foundation exception leaves the library.
template <class LOCK> void lock_or_fail(LOCK &platform_lock) {
    // The outcome is carried out of the handler in a flag, so the check fails after the platform
    // exception has been dealt with and not from inside the catch block. std::mutex::lock reports
    // its errors as std::system_error.
    bool locked = true;
    try {
        platform_lock.lock();
    } catch (...) {
        locked = false;
    }
    dynamic_assert(locked);
}

// The one direct base is the interface, and past its slots the object is the platform lock.
template <class IMPLEMENT, class ABSTRACT, class LOCK> constexpr bool is_interface_and_lock() {
    // The first test rules out a second base. The size test then rules out an extra field or
    // padding: with 8-byte pointers and a 40-byte lock the object must be exactly 48 bytes.
    return std::is_same_v<typename std::tr2::direct_bases<IMPLEMENT>::type,
                          std::tr2::__reflection_typelist<ABSTRACT>> &&
           sizeof(ABSTRACT) == sizeof(void *) && sizeof(IMPLEMENT) == sizeof(ABSTRACT) + sizeof(LOCK);
}
} // namespace

// Each lock's implementation is its interface and its platform lock, nothing between.
class Mutex::Private::Implement final : public Mutex::Abstract {
public:
    Implement() : mLock() {}

    Reference self() const override { return read_only_reference(*this); }
    Reference self() override { return ::ZANO::Private::reference_of(*this); }
    void lock() override { lock_or_fail(mLock); }
    bool try_lock() override { return mLock.try_lock(); }
    void unlock() override { mLock.unlock(); }

private:
    std::mutex mLock;
};

// Unlike the plain mutex, the thread that holds this lock may take it again; it is released to
// others only after as many unlock calls as successful lock and try_lock calls.
class RecursiveMutex::Private::Implement final : public RecursiveMutex::Abstract {
public:
    Implement() : mLock() {}

    Reference self() const override { return read_only_reference(*this); }
    Reference self() override { return ::ZANO::Private::reference_of(*this); }
    void lock() override { lock_or_fail(mLock); }
    bool try_lock() override { return mLock.try_lock(); }
    void unlock() override { mLock.unlock(); }

private:
    std::recursive_mutex mLock;
};

// A field added to either implementation, or a change in its bases, stops the build here instead
// of silently moving the platform lock away from the slot right after the interface.
static_assert(is_interface_and_lock<Mutex::Private::Implement, Mutex::Abstract, std::mutex>());
static_assert(is_interface_and_lock<RecursiveMutex::Private::Implement, RecursiveMutex::Abstract,
                                    std::recursive_mutex>());

Mutex::Mutex() : mThis(StrongRef<Private::Implement>::make()) {}
void Mutex::lock() { mThis.to().lock(); }
bool Mutex::try_lock() { return mThis.to().try_lock(); }
void Mutex::unlock() { mThis.to().unlock(); }

RecursiveMutex::RecursiveMutex() : mThis(StrongRef<Private::Implement>::make()) {}
void RecursiveMutex::lock() { mThis.to().lock(); }
bool RecursiveMutex::try_lock() { return mThis.to().try_lock(); }
void RecursiveMutex::unlock() { mThis.to().unlock(); }

// ---------------------------------------------------------------------------------------------
// Durations and time points

namespace {
// One tick is 100 nanoseconds, so a second is 10000000 ticks. The divisors in Duration and
// TimePoint all rest on this unit and must change together with it.
constexpr std::int64_t kTicksPerMillisecond = 10000;

// Times come from files too: a result outside the 64-bit range is refused, never wrapped.
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    // The builtin reports overflow as its result and never runs into the undefined behaviour of a
    // signed addition. Adding 1 to the largest 64-bit value makes ticks_fit false, and the check
    // fails before the wrapped sum can be returned.
    std::int64_t ret = 0;
    const bool ticks_fit = !__builtin_add_overflow(a, b, &ret);
    dynamic_assert(ticks_fit);
    return ret;
}

std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
    std::int64_t ret = 0;
    const bool ticks_fit = !__builtin_sub_overflow(a, b, &ret);
    dynamic_assert(ticks_fit);
    return ret;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t ret = 0;
    const bool ticks_fit = !__builtin_mul_overflow(a, b, &ret);
    dynamic_assert(ticks_fit);
    return ret;
}
} // namespace

class Duration::Private::Implement final : public Duration::Abstract {
public:
    explicit Implement(std::int64_t ticks) noexcept : mTicks(ticks) {}

    Reference self() const override { return read_only_reference(*this); }

    // Each reading is the whole duration in that unit, not a clock field: 90 minutes are
    // 54000000000 ticks, which give 1 hour and also 90 minutes. Division drops the fraction toward
    // zero, so -15000000 ticks read as -1 second.
    std::int64_t hours() const override { return mTicks / 36000000000; }
    std::int64_t minutes() const override { return mTicks / 600000000; }
    std::int64_t seconds() const override { return mTicks / 10000000; }
    std::int64_t milliseconds() const override { return mTicks / kTicksPerMillisecond; }
    std::int64_t microseconds() const override { return mTicks / 10; }
    // The one reading that multiplies, and so the one that can overflow: a duration beyond roughly
    // 292 years either way has no 64-bit nanosecond count and fails the check.
    std::int64_t nanoseconds() const override { return checked_mul(mTicks, 100); }

    Duration add(const Duration &that) const override {
        return Duration::from_ticks(checked_add(mTicks, ticks_of(that)));
    }
    Duration sub(const Duration &that) const override {
        return Duration::from_ticks(checked_sub(mTicks, ticks_of(that)));
    }

    // Reaches the tick count behind another handle through its self() reference. That reference is
    // read-only for a const object, hence the const Implement asked for here. It is public because
    // TimePoint's add needs it too.
    static std::int64_t ticks_of(const Duration &that) {
        return SafeReference<const Implement>(that.mThis.to().self()).to().mTicks;
    }

private:
    std::int64_t mTicks;
};

// Milliseconds are scaled before the object exists: 1500 becomes 15000000 ticks. Counts beyond
// about 922337203685477 in either direction fail the check, so no half-made duration results.
Duration::Duration(const std::int64_t &milliseconds)
    : mThis(StrongRef<Private::Implement>::make(checked_mul(milliseconds, kTicksPerMillisecond))) {}

Duration::Duration(StrongRef<Abstract> &&that) noexcept : mThis(std::move(that)) {}

// Takes ticks as they are, with no scaling and no range check, since every 64-bit value is a valid
// count. Results of add and sub come through here after their own overflow check.
Duration Duration::from_ticks(const std::int64_t &ticks) {
    return Duration(StrongRef<Abstract>(StrongRef<Private::Implement>::make(ticks)));
}

std::int64_t Duration::hours() const { return mThis.to().hours(); }
std::int64_t Duration::minutes() const { return mThis.to().minutes(); }
std::int64_t Duration::seconds() const { return mThis.to().seconds(); }
std::int64_t Duration::milliseconds() const { return mThis.to().milliseconds(); }
std::int64_t Duration::microseconds() const { return mThis.to().microseconds(); }
std::int64_t Duration::nanoseconds() const { return mThis.to().nanoseconds(); }
Duration Duration::add(const Duration &that) const { return mThis.to().add(that); }
Duration Duration::sub(const Duration &that) const { return mThis.to().sub(that); }

class TimePoint::Private::Implement final : public TimePoint::Abstract {
public:
    explicit Implement(std::int64_t ticks) noexcept : mTicks(ticks) {}

    Reference self() const override { return read_only_reference(*this); }

    Array<std::int64_t, ARGC<8>> calendar() const override {
        // The platform call receives whole seconds, so the part of the tick count below one second
        // is lost. The fields start at zero and are copied into the returned array in the order in
        // which the call fills them.
        std::int64_t fields[8] = {};
        ::ZANO::Private::NativeRuntime::local_calendar(mTicks / 10000000, fields);
        return Array<std::int64_t, ARGC<8>>(
            {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
    }

    TimePoint add(const Duration &that) const override {
        return TimePoint::from_ticks(checked_add(mTicks, Duration::Private::Implement::ticks_of(that)));
    }

    Duration sub(const TimePoint &that) const override {
        // The difference of two points is a Duration, which may be negative when the other point
        // is later; only a result outside 64 bits is refused.
        const std::int64_t other = SafeReference<const Implement>(that.mThis.to().self()).to().mTicks;
        return Duration::from_ticks(checked_sub(mTicks, other));
    }

private:
    std::int64_t mTicks;
};

// A default time point is tick 0, not the present; now() is the way to read the clock.
TimePoint::TimePoint() : mThis(StrongRef<Private::Implement>::make(0)) {}

TimePoint::TimePoint(StrongRef<Abstract> &&that) noexcept : mThis(std::move(that)) {}

TimePoint TimePoint::from_ticks(const std::int64_t &ticks) {
    return TimePoint(StrongRef<Abstract>(StrongRef<Private::Implement>::make(ticks)));
}

TimePoint TimePoint::now() { return from_ticks(::ZANO::Private::NativeRuntime::clock_ticks()); }

Array<std::int64_t, ARGC<8>> TimePoint::calendar() const { return mThis.to().calendar(); }
TimePoint TimePoint::add(const Duration &that) const { return mThis.to().add(that); }
Duration TimePoint::sub(const TimePoint &that) const { return mThis.to().sub(that); }

// ---------------------------------------------------------------------------------------------
// The registry of unique objects

StrongRef<GlobalStaticEngine::THIS_PACK> GlobalStaticEngine::cache_unique() {
    // Exchanging 0 for 0 changes nothing and serves as an atomic read. The call gives back what
    // the slot holds afterwards: 0 means nobody has published yet, any other value is the holder's
    // address.
    std::int64_t r = native_unique_compare_exchange(0, 0);
    if (r == 0) {
        // `made` gives up its own count at the end of this block. Without the two counts taken
        // below for the slot, the registry would be destroyed there while the slot still pointed
        // to it.
        const StrongRef<THIS_PACK> made = StrongRef<THIS_PACK>::make();
        WeakRef::Holder *const holder = made.holder();
        // The slot's own counts: the published registry is never destroyed.
        holder->weak_aquire();
        holder->strong_aquire();
        r = native_unique_compare_exchange(0, reinterpret_cast<std::int64_t>(holder));
        // Getting our own address back means this exchange won. Any other value is the winner's
        // holder, which is used from here on, so modules racing at start still end up with one
        // registry.
        if (r == reinterpret_cast<std::int64_t>(holder)) {
            keep_module_loaded();
        } else {
            // Another module published first; the registry made here goes with `made`.
            StrongRef<THIS_PACK>::release(holder);
        }
    }
    WeakRef::Holder *const rax = reinterpret_cast<WeakRef::Holder *>(r);
    dynamic_assert(rax != nullptr);
    return StrongRef<THIS_PACK>(rax);
}

GlobalStaticEngine::THIS_PACK &GlobalStaticEngine::static_unique() {
    // The language runs this initialisation once, even with several threads arriving together. The
    // static keeps its count, so the reference returned below stays valid after the local copy is
    // gone.
    static const StrongRef<THIS_PACK> instance = cache_unique();
    StrongRef<THIS_PACK> rax(instance);
    dynamic_assert(rax.exist ());
    return rax.to();
}

GlobalStaticEngine::CLAZZ_NODE *GlobalStaticEngine::find_clazz(const String<char> &key) {
    THIS_PACK &e = static_unique();
    // The set maps a hash to a position in the deque, counted from its front. Since every
    // insertion adds its hash, an absent hash proves that the key is absent and spares the walk.
    const std::int64_t pos = e.mClazzSet.map(key.hash());
    if (pos == VAR_NONE)
        return nullptr;
    // The text must still be compared, as two keys can share a hash. If A sits at 0 and B of the
    // same hash at 1, the set leads to 0; a search for B fails here and finds it in the walk
    // below.
    CLAZZ_NODE &first = e.mClazzDeque.get(e.mClazzDeque.find_pos(pos));
    if (first.mClazzName.equal(key))
        return &first;
    // Another key of the same hash: entries are few, and only the text tells them apart.
    for (std::int64_t i = 0; i < e.mClazzDeque.length(); i++) {
        CLAZZ_NODE &node = e.mClazzDeque.get(e.mClazzDeque.find_pos(i));
        if (node.mClazzName.equal(key))
            return &node;
    }
    return nullptr;
}

GlobalStaticEngine::CLAZZ_NODE &GlobalStaticEngine::insert_clazz(const String<char> &key) {
    // Inserting a name twice gives back the existing node with whatever it already holds, so
    // callers need not look it up first.
    CLAZZ_NODE *const found = find_clazz(key);
    if (found != nullptr)
        return *found;
    THIS_PACK &e = static_unique();
    CLAZZ_NODE node;
    node.mClazzName = key;
    e.mClazzDeque.add(node);
    // Taken after the add, so it is the new entry's place. The stored positions stay right only as
    // long as entries are added at the end and none is removed from the front.
    const std::int64_t pos = e.mClazzDeque.length() - 1;
    // The first entry of a hash keeps its place in the set.
    e.mClazzSet.add(key.hash(), pos);
    return e.mClazzDeque.get(e.mClazzDeque.find_pos(pos));
}

void GlobalStaticEngine::keep_module_loaded() { ::ZANO::Private::NativeRuntime::keep_module_loaded(); }

// ---------------------------------------------------------------------------------------------
// The console service

namespace {
// What sets one message level apart: the tag put in its log line, the colour value handed to the
// console call, and the option that silences the level while it is enabled.
struct LEVEL {
    Plain<char> mTag;
    std::int64_t mColour;
    EFLAG mOption;
};

constexpr LEVEL kPrint{Plain<char>("PRINT"), 7, OPTION_NO_PRINT};
constexpr LEVEL kFatal{Plain<char>("FATAL"), 9, OPTION_NO_FATAL};
constexpr LEVEL kError{Plain<char>("ERROR"), 12, OPTION_NO_ERROR};
constexpr LEVEL kWarn{Plain<char>("WARN"), 14, OPTION_NO_WARN};
constexpr LEVEL kInfo{Plain<char>("INFO"), 10, OPTION_NO_INFO};
constexpr LEVEL kDebug{Plain<char>("DEBUG"), 11, OPTION_NO_DEBUG};
constexpr LEVEL kVerbose{Plain<char>("VERBOSE"), 15, OPTION_NO_VERBOSE};

constexpr std::int64_t kWriterSize = 8388608;

// Points at the units of the plain text without copying them, so the text has to live as long as
// the view is used.
Buffer<char, ARGC<-4>> view_of(const Plain<char> &text) {
    return Buffer<char, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<const char(*)[]>(text.self()),
                                  text.size());
}

// The text of a writer without its ending NUL.
Buffer<char, ARGC<-4>> text_without_end(const TextWriter<char> &writer) {
    // The writer must already have had EOS written, since the last unit is cut off unseen: "abc"
    // and its NUL are four units and give three. With one unit or none there is no text, and the
    // view is empty.
    const Buffer<char, ARGC<-4>> rax = writer.raw();
    if (rax.size() <= 1)
        return Buffer<char, ARGC<-4>>();
    return Buffer<char, ARGC<-4>>(ARGVP<ARGC<0>>, reinterpret_cast<const char(*)[]>(rax.mBuffer),
                                  rax.size() - 1);
}

// Only the positions go back to the start; the storage stays for the next message. Views taken of
// the earlier text will then show the new one.
void reset(TextWriter<char> &writer) noexcept {
    writer.mRead = 0;
    writer.mWrite = 0;
}
} // namespace

class ConsoleService::Private::Implement final : public ConsoleService::Abstract {
public:
    // The writers allocate as a message grows, up to their size, and keep what they took.
    Implement()
        : mConsoleWriter(kWriterSize), mLogWriter(kWriterSize), mBufferSize(kWriterSize - 8195), mOption(128),
          mConsole(), mLogPath(), mLogStream(), mLogWritten(false) {}

    ~Implement() noexcept override {
        mLogStream = AutoRef<StreamLoader>();
        mLogPath = String<char>();
        mConsole = UniqueRef<int>();
    }

    // The advertised size is 8388608 - 8195 = 8380413 units, less than a writer holds, so a
    // message of that length leaves room for the time, tag and line ending of its log line.
    std::int64_t buffer_size() const override { return mBufferSize; }

    // Options of the OPTION_NO_ kind switch a level off when enabled. OPTION_DEFAULT first empties
    // the set, which turns silenced levels back on and ends flushing after each line, and is then
    // itself recorded.
    void enable(const EFLAG &option) override {
        if (option == OPTION_DEFAULT)
            mOption.clear();
        mOption.add(option, VAR_NONE);
    }

    void disable(const EFLAG &option) override {
        const std::int64_t ix = mOption.find(option);
        if (ix != VAR_NONE)
            mOption.erase(ix);
    }

    void print(const TextWriter<char>::Binder &message) override { write_level(kPrint, message); }
    void fatal(const TextWriter<char>::Binder &message) override { write_level(kFatal, message); }
    void error(const TextWriter<char>::Binder &message) override { write_level(kError, message); }
    void warn(const TextWriter<char>::Binder &message) override { write_level(kWarn, message); }
    void info(const TextWriter<char>::Binder &message) override { write_level(kInfo, message); }
    void debug(const TextWriter<char>::Binder &message) override { write_level(kDebug, message); }
    void verbose(const TextWriter<char>::Binder &message) override { write_level(kVerbose, message); }

    void link(const String<char> &folder) override {
        String<char> p = FileSystemProc::absolute_path(folder);
        // Linking the same folder again leaves the open stream alone, so the log goes on without a
        // rotation. For another folder the old stream is flushed and dropped; the new file is
        // opened only by the first line written, in rotate_log_file.
        if (!p.equal(mLogPath)) {
            if (mLogStream.exist()) {
                mLogStream.to().flush();
                mLogStream = AutoRef<StreamLoader>();
            }
        }
        mLogPath = std::move(p);
    }

    // Builds a line such as "[09:05:30][WARN] : text" and passes it on. It ignores the level
    // options, which write_level tests, and with no folder linked the finished line goes nowhere.
    void log(const Buffer<char, ARGC<-4>> &tag, const TextWriter<char>::Binder &message) override {
        reset(mLogWriter);
        mLogWriter.write(Plain<char>("["));
        mLogWriter.write(time_stamp(TimePoint::now()));
        mLogWriter.write(Plain<char>("]["));
        mLogWriter.write(tag);
        mLogWriter.write(Plain<char>("] : "));
        mLogWriter << message;
        mLogWriter.write(ENDL);
        mLogWriter.write(EOS);
        write_log_file();
    }

    // There is no console to make on this platform: showing attaches to standard output, which
    // must be open.
    void show() override {
        // A descriptor of -1 may have been kept by an earlier message, since write_level attaches
        // without testing it; in that case another attempt is made here.
        if (mConsole.exist() && mConsole.to() != -1)
            return;
        UniqueRef<int> rax = attach_console();
        const int *const me = rax.to() != -1 ? &rax.to() : nullptr;
        // The check comes before the move, so a failed attempt leaves mConsole as it was.
        dynamic_assert(me != nullptr);
        mConsole = std::move(rax);
    }

    // Forgets the descriptor without closing standard output. pause and clear then do nothing,
    // while the next message that passes its level filter attaches again.
    void hide() override { mConsole = UniqueRef<int>(); }

    void pause() override {
        if (!mConsole.exist())
            return;
        ::ZANO::Private::NativeRuntime::console_pause(mConsole.to());
    }

    void clear() override {
        if (!mConsole.exist())
            return;
        ::ZANO::Private::NativeRuntime::console_clear(mConsole.to());
    }

private:
    // Standard output is borrowed, never closed.
    static UniqueRef<int> attach_console() {
        return UniqueRef<int>([](int &fd) { fd = ::ZANO::Private::NativeRuntime::standard_output(); },
                              [](int &) {});
    }

    void write_level(const LEVEL &level, const TextWriter<char>::Binder &message) {
        // Tested before the message is formatted, so a silenced level costs a lookup only and
        // reaches neither the console nor the log.
        if (mOption.find(level.mOption) != VAR_NONE)
            return;
        reset(mConsoleWriter);
        mConsoleWriter << message;
        mConsoleWriter.write(EOS);
        if (!mConsole.exist())
            mConsole = attach_console();
        const Buffer<char, ARGC<-4>> text = text_without_end(mConsoleWriter);
        ::ZANO::Private::NativeRuntime::console_write(mConsole.to(), level.mColour, text.mBuffer,
                                                      text.size());
        if (mLogPath.empty())
            return;
        // `text` still points into mConsoleWriter while log() fills mLogWriter. This is why there
        // are two writers: with one, the reset in log() would overwrite the message being copied.
        log(view_of(level.mTag), ImplBinder<Buffer<char, ARGC<-4>>>(text));
    }

    // Failures of the file never reach the writer of a message: a line that cannot be written
    // is dropped with the open file, and the next line starts over (rotate_log_file).
    void write_log_file() {
        if (mLogPath.empty())
            return;
        const QuietFileErrors quiet;
        const Buffer<char, ARGC<-4>> line = text_without_end(mLogWriter);
        const Buffer<STRU8, ARGC<-4>> bytes(ARGVP<ARGC<0>>, reinterpret_cast<const STRU8(*)[]>(line.mBuffer),
                                            line.size());
        // Shared by the two attempts below. The first uses the stream already open; if there is
        // none or it fails, the flag stays false and the same line gets one more try in a fresh
        // file.
        mLogWritten = false;
        _CALL_TRY_(
            [&] {
                if (!mLogWritten && mLogStream.exist()) {
                    mLogStream.to().write(bytes);
                    mLogWritten = true;
                }
            },
            [&] {
                // Dropping the stream matters beyond this line: a stream that failed is not
                // written to again, and the next call finds none open and goes straight to the
                // rotation.
                mLogStream = AutoRef<StreamLoader>();
                mLogWritten = false;
            });
        _CALL_TRY_(
            [&] {
                if (!mLogWritten) {
                    // Opens the stream that the next statement writes to, so the order is fixed.
                    // If moving, removing or opening fails, the write is skipped and the handler
                    // drops the line.
                    rotate_log_file();
                    mLogStream.to().write(bytes);
                    mLogWritten = true;
                }
            },
            [&] {
                mLogStream = AutoRef<StreamLoader>();
                mLogWritten = false;
            });
        // Without this option a line may stay in the stream's buffer until it is flushed
        // elsewhere, for example when link() changes the folder. The stream is tested because both
        // attempts may have failed.
        if (mOption.find(OPTION_ALWAYS_FLUSH) != VAR_NONE && mLogStream.exist())
            mLogStream.to().flush();
    }

    // Keeps the log before this one as "console.old.log" and opens "console.log" anew. A
    // "console.log" that holds no byte is no log to keep: moved, it would put nothing in the place
    // of the earlier log, as on a full disk, where every line is refused and rotates, in this run
    // and the next. Its name goes instead (a link, not what it leads to, which may lie outside
    // the folder), and the fresh file is the log's own.
    void rotate_log_file() {
        // The names are appended directly, so mLogPath has to end with a separator for the files
        // to lie inside the folder.
        const String<char> a = mLogPath + String<char>("console.log");
        const String<char> b = mLogPath + String<char>("console.old.log");
        if (FileSystemProc::find_empty_file(a))
            FileSystemProc::remove_file(a);
        else
            FileSystemProc::move_file(b, a);
        // Opened only after the old name has been moved or removed, so the earlier log is not
        // overwritten. The assignment also replaces any stream held until now.
        mLogStream = AutoRef<StreamLoader>::make(a);
    }

    static String<char> time_stamp(const TimePoint &point) {
        const Array<std::int64_t, ARGC<8>> c = point.calendar();
        String<char> ret(31);
        // The writer works directly on the storage of ret, so nothing is copied back at the end;
        // the EOS written last ends the text inside the 31 units.
        TextWriter<char> writer(ret.raw());
        // Takes the last three calendar fields, joined by colons and padded to two digits: 9, 5
        // and 30 give "09:05:30". The date fields before them are left out.
        for (std::int64_t i = 5; i < 8; i++) {
            if (i > 5)
                writer.write(':');
            if (c[i] < 10)
                writer.write('0');
            writer.write(c[i]);
        }
        writer.write(EOS);
        return ret;
    }

    TextWriter<char> mConsoleWriter;
    TextWriter<char> mLogWriter;
    std::int64_t mBufferSize;
    Set<EFLAG> mOption;
    UniqueRef<int> mConsole;
    String<char> mLogPath;
    AutoRef<StreamLoader> mLogStream;
    // True once the current line has reached a stream. It is a member but means something only
    // within one write_log_file call, which clears it at the start.
    bool mLogWritten;
};

ConsoleService::ConsoleService() : mThis(StrongRef<Private::Implement>::make()) {}

} // namespace ZANO
