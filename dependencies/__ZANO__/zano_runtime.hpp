#pragma once
// The runtime services: type-name keys, mutexes, durations and time points, the process-wide
// registry of singletons, and the console service with its log file. Implemented in
// zano_runtime_default.cpp; what they ask of the operating system is in zano_debugger.hpp.
//
// Every module of a process links the foundation on its own. The modules share state only
// through libQORAL_Runtime.so, whose one slot holds the registry; singletons are found there
// by the text of their key, so each module's copy of a class must keep the same layout.

#include "zano_extend.hpp"
#include "zano_stream.hpp"

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace ZANO {

// The name of a type, cut from the compiler's signature text of an instance of
// typeid_name_from_func: "ZANO::ConsoleService" for ZANO::ConsoleService. Every module built
// by the same compiler cuts the same name, which is what the registry keys rely on.
class TypeNameInvokeProc {
public:
    struct TYPENAME {
        String<char> mName;
    };

    template <class T> static TYPENAME typeid_name_from_func() {
        static constexpr auto &text = __PRETTY_FUNCTION__;
        static constexpr std::int64_t lb = cut_begin(text);
        static constexpr std::int64_t rb = cut_end(text);
        static_assert(lb > 0 && rb >= lb, "the signature text has the shape the cut is made for");
        TYPENAME ret{String<char>(rb - lb)};
        for (std::int64_t i = lb; i < rb; i++)
            ret.mName.get(i - lb) = text[i];
        return ret;
    }

private:
    // The signature reads "... typeid_name_from_func() [with T = " NAME "]"; the cut is found
    // from these literal texts, never from fixed offsets.
    static constexpr char PREFIX[] = "ZANO::TypeNameInvokeProc::typeid_name_from_func() [with T = ";
    static constexpr char SUFFIX[] = "]";

    template <std::int64_t N> static consteval std::int64_t cut_begin(const char (&text)[N]) {
        constexpr std::int64_t n = sizeof(PREFIX) - 1;
        for (std::int64_t at = 0; at + n <= N - 1; at++) {
            std::int64_t k = 0;
            while (k < n && text[at + k] == PREFIX[k])
                k++;
            if (k == n)
                return at + n;
        }
        return -1;
    }

    template <std::int64_t N> static consteval std::int64_t cut_end(const char (&text)[N]) {
        constexpr std::int64_t n = sizeof(SUFFIX) - 1;
        for (std::int64_t k = 0; k < n; k++)
            if (text[N - 1 - n + k] != SUFFIX[k])
                return -1;
        return N - 1 - n;
    }
};

// A plain lock. The thread that holds it must not take it again.
class Mutex {
public:
    class Abstract : public Interface {
    public:
        virtual Reference self() const = 0;
        virtual Reference self() = 0;
        virtual void lock() = 0;
        virtual bool try_lock() = 0;
        virtual void unlock() = 0;
    };

    struct Private {
        class Implement;
    };

    Mutex();

    void lock();
    // Takes the lock if it is free; false while another thread holds it.
    [[nodiscard]] bool try_lock();
    void unlock();

private:
    StrongRef<Abstract> mThis;
};

// A lock that the thread holding it may take again; each lock needs its own unlock. Its
// interface has the operations of a plain lock's, in the same order.
class RecursiveMutex {
public:
    class Abstract : public Interface {
    public:
        virtual Reference self() const = 0;
        virtual Reference self() = 0;
        virtual void lock() = 0;
        virtual bool try_lock() = 0;
        virtual void unlock() = 0;
    };

    struct Private {
        class Implement;
    };

    RecursiveMutex();

    void lock();
    [[nodiscard]] bool try_lock();
    void unlock();

private:
    StrongRef<Abstract> mThis;
};

// A span of time in 100-nanosecond ticks; immutable. Every unit is truncated toward zero;
// arithmetic that leaves the 64-bit range fails "ticks_fit" instead of wrapping.
class Duration {
public:
    class Abstract : public Interface {
    public:
        virtual Reference self() const = 0;
        virtual std::int64_t hours() const = 0;
        virtual std::int64_t minutes() const = 0;
        virtual std::int64_t seconds() const = 0;
        virtual std::int64_t milliseconds() const = 0;
        virtual std::int64_t microseconds() const = 0;
        virtual std::int64_t nanoseconds() const = 0;
        virtual Duration add(const Duration &that) const = 0;
        virtual Duration sub(const Duration &that) const = 0;
    };

    struct Private {
        class Implement;
    };

    explicit Duration(const std::int64_t &milliseconds);

    static Duration from_ticks(const std::int64_t &ticks);

    std::int64_t hours() const;
    std::int64_t minutes() const;
    std::int64_t seconds() const;
    std::int64_t milliseconds() const;
    std::int64_t microseconds() const;
    std::int64_t nanoseconds() const;
    Duration add(const Duration &that) const;
    Duration sub(const Duration &that) const;

private:
    friend class TimePoint;

    explicit Duration(StrongRef<Abstract> &&that) noexcept;

    StrongRef<Abstract> mThis;
};

// A point on the system clock: 100-nanosecond ticks since 1970-01-01 00:00:00 UTC; immutable.
class TimePoint {
public:
    class Abstract : public Interface {
    public:
        virtual Reference self() const = 0;
        virtual Array<std::int64_t, ARGC<8>> calendar() const = 0;
        virtual TimePoint add(const Duration &that) const = 0;
        virtual Duration sub(const TimePoint &that) const = 0;
    };

    struct Private {
        class Implement;
    };

    // The epoch.
    TimePoint();

    static TimePoint from_ticks(const std::int64_t &ticks);

    static TimePoint now();

    // Local time: year, month 1-12, day 1-31, weekday 1-7 (Sunday 1), day of the year 1-366,
    // hour, minute, second.
    Array<std::int64_t, ARGC<8>> calendar() const;
    TimePoint add(const Duration &that) const;
    Duration sub(const TimePoint &that) const;

private:
    friend class Duration;

    explicit TimePoint(StrongRef<Abstract> &&that) noexcept;

    StrongRef<Abstract> mThis;
};

template <class T> class GlobalStatic;
template <class T> class Singleton;

// The process's one registry of unique objects. The slot of libQORAL_Runtime.so holds the
// address of its holder and one count that is never given back, and each entry holds one count
// on its object's holder: registry and objects live until the process exits, whichever module
// made them, and the module whose code made them stays loaded. A module reaches the registry
// and each object through a function-local strong reference of its own, released with the
// module.
class GlobalStaticEngine {
public:
    struct CLAZZ_NODE {
        String<char> mClazzName;
        WeakRef::Holder *mHolder;

        CLAZZ_NODE() noexcept : mClazzName(), mHolder(nullptr) {}
    };

    struct THIS_PACK {
        // Held only while an entry is found or made, and while its object is built.
        Mutex mMutex;
        // Never read or written, always empty: they keep their place in the layout that every
        // module reads alike, laid out as the entries and their set that follow.
        Deque<std::int64_t> mReservedDeque;
        HashSet<std::int64_t> mReservedSet;
        Deque<CLAZZ_NODE> mClazzDeque;
        // Key hash to the position of the first entry of that hash.
        HashSet<std::int64_t> mClazzSet;

        THIS_PACK() : mMutex(), mReservedDeque(), mReservedSet(), mClazzDeque(), mClazzSet() {}
    };

    static THIS_PACK &static_unique();

    // A reference to the registry, made and published on the first call in the process.
    static StrongRef<THIS_PACK> cache_unique();

    // Entries are told apart by their key text; the hash only finds the place to look. Call
    // both under the registry's lock.
    static CLAZZ_NODE *find_clazz(const String<char> &key);
    static CLAZZ_NODE &insert_clazz(const String<char> &key);

    // The key texts of the registered types.
    template <class T> struct CLAZZ_KEY {
        static void write(TextWriter<char> &writer) {
            writer.write(Plain<char>("class '"));
            writer.write(TypeNameInvokeProc::typeid_name_from_func<T>().mName);
            writer.write(Plain<char>("'"));
        }
    };

    template <class U> struct CLAZZ_KEY<Singleton<U>> {
        static void write(TextWriter<char> &writer) {
            writer.write(Plain<char>("template '"));
            writer.write(TypeNameInvokeProc::typeid_name_from_func<Singleton<U>>().mName);
            writer.write(Plain<char>("'<"));
            writer.write(Plain<char>("class '"));
            writer.write(TypeNameInvokeProc::typeid_name_from_func<U>().mName);
            writer.write(Plain<char>("'"));
            writer.write(Plain<char>(">"));
        }
    };

private:
    template <class> friend class GlobalStatic;

    // The module that made a shared object keeps its code loaded until exit.
    static void keep_module_loaded();
};

// The process's one T, made by the first module that asks and found by every other one
// through the registry under T's key text.
template <class T> class GlobalStatic {
public:
    // Never copied: the process has one registered T, and its holder clones to an empty handle.
    struct THIS_PACK {
        T mSelf;

        THIS_PACK() : mSelf() {}
        THIS_PACK(const THIS_PACK &) = delete;
        THIS_PACK &operator=(const THIS_PACK &) = delete;
    };

    static T &unique() {
        static const StrongRef<THIS_PACK> instance = cache_unique();
        StrongRef<THIS_PACK> rax(instance);
        dynamic_assert(rax.exist ());
        // The module's reference keeps the object alive beyond this one.
        return rax.to().mSelf;
    }

    // A reference to the registered T, made by the first call in the process under T's key.
    static StrongRef<THIS_PACK> cache_unique() {
        GlobalStaticEngine::THIS_PACK &e = GlobalStaticEngine::static_unique();
        const ScopedGuard<Mutex> anx(e.mMutex);
        // The key is written by the class-name writer's plain function.
        const auto clazz_name_writer = Function<void(TextWriter<char> &)>::make_plain(
            [](TextWriter<char> &writer) { write_clazz_name(writer); });
        const String<char> key = String<char>::make(clazz_name_writer.to());
        GlobalStaticEngine::CLAZZ_NODE *n = GlobalStaticEngine::find_clazz(key);
        if (n == nullptr) {
            // The object first: a T that fails to build leaves no entry behind, and the next
            // call tries again.
            const StrongRef<THIS_PACK> made = StrongRef<THIS_PACK>::make();
            GlobalStaticEngine::CLAZZ_NODE *const rax = &GlobalStaticEngine::insert_clazz(key);
            dynamic_assert(rax != nullptr);
            WeakRef::Holder *const holder = made.holder();
            // The entry's own counts: taken once, never given back.
            holder->weak_aquire();
            holder->strong_aquire();
            rax->mHolder = holder;
            GlobalStaticEngine::keep_module_loaded();
            n = rax;
        }
        return StrongRef<THIS_PACK>(n->mHolder);
    }

    static void write_clazz_name(TextWriter<char> &writer) {
        GlobalStaticEngine::CLAZZ_KEY<T>::write(writer);
    }
};

// A T shared by the whole process behind its own lock. Users take the pack's mMutex through a
// ScopedGuard<RecursiveMutex>, use mSelf and let the guard go:
//     auto &rax = Singleton<ConsoleService>::instance();
//     const ScopedGuard<RecursiveMutex> anx(rax.mMutex);
//     rax.mSelf.info("all done");
template <class T> class Singleton {
public:
    // Never copied: the process has one pack of each T, and its holder clones to an empty handle.
    struct THIS_PACK {
        RecursiveMutex mMutex;
        T mSelf;

        THIS_PACK() : mMutex(), mSelf() {}
        THIS_PACK(const THIS_PACK &) = delete;
        THIS_PACK &operator=(const THIS_PACK &) = delete;
    };

    Singleton() : mThis() { mThis = StrongRef<THIS_PACK>::make(); }

    static THIS_PACK &instance() { return GlobalStatic<Singleton>::unique().mThis.to(); }

private:
    StrongRef<THIS_PACK> mThis;
};

// The console service's options.
enum EFLAG : std::int64_t {
    OPTION_DEFAULT = 0,
    OPTION_NO_PRINT = 1,
    OPTION_NO_FATAL = 2,
    OPTION_NO_ERROR = 3,
    OPTION_NO_WARN = 4,
    OPTION_NO_INFO = 5,
    OPTION_NO_DEBUG = 6,
    OPTION_NO_VERBOSE = 7,
    OPTION_ALWAYS_FLUSH = 8,
};

// The process-wide console and log: seven levels, each with its colour and its option that
// silences it. A message is its arguments one after another: literals, String<char> texts,
// integers in decimal and character views. Standard output gets colours only when it is a
// terminal. With a log folder linked, each message is also a line of "console.log" there:
// "[HH:MM:SS][LEVEL] : message" and CR LF; the first line after linking moves the previous log
// to "console.old.log".
class ConsoleService {
public:
    class Abstract : public Interface {
    public:
        virtual std::int64_t buffer_size() const = 0;
        virtual void enable(const EFLAG &option) = 0;
        virtual void disable(const EFLAG &option) = 0;
        virtual void print(const TextWriter<char>::Binder &message) = 0;
        virtual void fatal(const TextWriter<char>::Binder &message) = 0;
        virtual void error(const TextWriter<char>::Binder &message) = 0;
        virtual void warn(const TextWriter<char>::Binder &message) = 0;
        virtual void info(const TextWriter<char>::Binder &message) = 0;
        virtual void debug(const TextWriter<char>::Binder &message) = 0;
        virtual void verbose(const TextWriter<char>::Binder &message) = 0;
        virtual void link(const String<char> &folder) = 0;
        virtual void log(const Buffer<char, ARGC<-4>> &tag, const TextWriter<char>::Binder &message) = 0;
        virtual void show() = 0;
        virtual void hide() = 0;
        virtual void pause() = 0;
        virtual void clear() = 0;
    };

    struct Private {
        template <class... ARGS> class ImplBinder;
        class Implement;
    };

    ConsoleService();

    std::int64_t buffer_size() const { return mThis.to().buffer_size(); }

    // OPTION_DEFAULT first removes every option.
    void enable(const EFLAG &option) { mThis.to().enable(option); }
    void disable(const EFLAG &option) { mThis.to().disable(option); }

    template <class... ARGS> void print(const ARGS &...args) {
        mThis.to().print(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void fatal(const ARGS &...args) {
        mThis.to().fatal(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void error(const ARGS &...args) {
        mThis.to().error(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void warn(const ARGS &...args) {
        mThis.to().warn(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void info(const ARGS &...args) {
        mThis.to().info(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void debug(const ARGS &...args) {
        mThis.to().debug(typename Private::template ImplBinder<ARGS...>(args...));
    }
    template <class... ARGS> void verbose(const ARGS &...args) {
        mThis.to().verbose(typename Private::template ImplBinder<ARGS...>(args...));
    }

    // The log folder; an empty text ends logging. Linking the folder already linked keeps the
    // open log.
    void link(const String<char> &folder) { mThis.to().link(folder); }

    // A log line without console output.
    template <class... ARGS> void log(const Buffer<char, ARGC<-4>> &tag, const ARGS &...args) {
        mThis.to().log(tag, typename Private::template ImplBinder<ARGS...>(args...));
    }

    void show() { mThis.to().show(); }
    void hide() { mThis.to().hide(); }
    // Waits for a key when standard input is a terminal; returns at once otherwise.
    void pause() { mThis.to().pause(); }
    void clear() { mThis.to().clear(); }

private:
    StrongRef<Abstract> mThis;
};

namespace Private {
template <class A> inline void write_console_argument(TextWriter<char> &writer, const A &item) {
    if constexpr (std::is_same_v<A, Plain<char>> || std::is_same_v<A, String<char>> ||
                  std::is_same_v<A, Buffer<char, ARGC<-4>>>) {
        writer.write(item);
    } else if constexpr (std::is_array_v<A> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<A>>, char>) {
        writer.write(Plain<char>(item));
    } else {
        static_assert(std::is_integral_v<A> && !std::is_same_v<A, bool> && !std::is_same_v<A, char>,
                      "a console message takes literals, String<char> texts, integers and character views");
        writer.write(std::int64_t(item));
    }
}
} // namespace Private

// The message of one call: a reference to each argument, written in the order passed.
template <class... ARGS> class ConsoleService::Private::ImplBinder final : public TextWriter<char>::Binder {
public:
    explicit ImplBinder(const ARGS &...args) noexcept : mArgs(args...) {}

    void friend_write(TextWriter<char> &writer) const override {
        std::apply([&](const ARGS &...args) { (::ZANO::Private::write_console_argument(writer, args), ...); },
                   mArgs);
    }

private:
    std::tuple<const ARGS &...> mArgs;
};

namespace Private {
// The process's console, lent to call under its lock: the foundation's own lines (the ERROR line
// before a check fails, the WARN of a skipped file, the codecs' log lines) are never cut by
// another thread's.
template <class CALL> inline void with_console(CALL &&call) {
    auto &console_service = Singleton<ConsoleService>::instance();
    const ScopedGuard<RecursiveMutex> lock(console_service.mMutex);
    call(console_service.mSelf);
}
} // namespace Private

} // namespace ZANO
