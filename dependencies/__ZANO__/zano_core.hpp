#pragma once
// The failure path every other component stands on: one exception type whose
// text is fixed at compile time, the literal view, the one catching construct.

#include <cstdint>
#include <type_traits>

namespace ZANO {

// Integral tag: selects template variants (buffer sizes, split variant numbers).
template <std::int64_t N> struct ARGC {
    static constexpr std::int64_t compile() noexcept { return N; }
};

// Type tag: carries T only; no operation reads it.
template <class T> class ARGV {};

// The one empty tag function that every caller passes where a type is needed.
template <class T> inline void ARGVP(const ARGV<T> &) noexcept {}

// Selects a variant of a template by flags about T (for example ARGC<1>: T can be copied).
template <class T, class... FLAGS> struct SPECIALIZATION {};

using STRU8 = unsigned char;
using STRU16 = char16_t;

// A view of a literal text: its first unit and the count before the terminator.
template <class T> class Plain {
public:
    template <std::int64_t N> constexpr Plain(const T (&text)[N]) noexcept : mText(text), mLength(N - 1) {}

    constexpr const T *self() const noexcept { return mText; }
    constexpr std::int64_t size() const noexcept { return mLength; }

private:
    const T *mText;
    std::int64_t mLength;
};

// The one exception. It owns nothing: the text is a static literal, so
// throwing allocates nothing and copies one pointer.
class Exception {
public:
    explicit Exception(const Plain<char> &what) noexcept : mWhat(what.self()) {}

    const char *what() const noexcept { return mWhat; }

    [[noreturn]] [[gnu::cold]] [[gnu::noinline]] void raise() const { throw Exception(*this); }

private:
    const char *mWhat;
};

namespace Private {
template <std::int64_t A, std::int64_t B, std::int64_t C> struct AssertMessage { char mText[A + B + C - 2]; };

// Joins the literal head, the compiler's signature text and the literal tail
// while compiling; nothing is formatted when a check fails.
template <std::int64_t A, std::int64_t B, std::int64_t C>
consteval AssertMessage<A, B, C> compose_assert_message(const char (&head)[A], const char (&func)[B],
                                                        const char (&tail)[C]) {
    AssertMessage<A, B, C> ret{};
    std::int64_t k = 0;
    for (std::int64_t i = 0; i < A - 1; i++)
        ret.mText[k++] = head[i];
    for (std::int64_t i = 0; i < B - 1; i++)
        ret.mText[k++] = func[i];
    for (std::int64_t i = 0; i < C; i++)
        ret.mText[k++] = tail[i];
    return ret;
}
} // namespace Private
} // namespace ZANO

#define ZANO_STRINGIZE_IMPL(...) #__VA_ARGS__
#define ZANO_STRINGIZE(...) ZANO_STRINGIZE_IMPL(__VA_ARGS__)

// Evaluates the condition once; on failure throws ZANO::Exception with
// "dynamic_assert failed : <expr> : at <signature> in <file> ,<line>".
// Active in every build. The condition is written exactly as its text must
// read, blanks included ("exist ()").
#define dynamic_assert(...)                                                                                  \
    do {                                                                                                     \
        if (!static_cast<bool>(__VA_ARGS__)) [[unlikely]] {                                                  \
            static constexpr auto zano_assert_message_ = ::ZANO::Private::compose_assert_message(            \
                "dynamic_assert failed : " #__VA_ARGS__ " : at ", __PRETTY_FUNCTION__,                       \
                " in " __FILE__ " ," ZANO_STRINGIZE(__LINE__));                                              \
            ::ZANO::Exception(::ZANO::Plain<char>(zano_assert_message_.mText)).raise();                      \
        }                                                                                                    \
    } while (false)

namespace ZANO {
// The root of every polymorphic class; its only virtual operation is the destructor.
class Interface {
public:
    Interface() = default;
    Interface(const Interface &) = delete;
    Interface &operator=(const Interface &) = delete;
    virtual ~Interface() noexcept = default;
};

// The only construct that catches. A ZANO::Exception from the try procedure runs
// the catch procedure after the handler has been left; anything else is a bug
// of ours and becomes a failed check.
template <class A, class B> inline void _CALL_TRY_(A &&try_proc, B &&catch_proc) {
    try {
        try_proc();
        return;
    } catch (const Exception &) {
    } catch (...) {
        dynamic_assert(false);
    }
    catch_proc();
}
} // namespace ZANO

namespace ZANO {
// What a descriptor tells of a type: alignment, size and a name text that lives until exit.
struct TYPEABI {
    std::int64_t mAlign;
    std::int64_t mSize;
    const char *mName;
};

// The descriptor interface. No descriptor object is kept anywhere: code that knows T
// calls the static forms of Class<T>.
class TypeInfo : public Interface {
public:
    virtual std::int64_t type_mid() const noexcept = 0;
    virtual TYPEABI type_abi() const noexcept = 0;
};

namespace Private {
// One object per type; its address is the type's identity. Writable so that no
// linker or constant merging can fold two types onto one address.
template <class T> inline char TYPE_MID_ANCHOR = 0;

template <std::int64_t N> struct NAME_BUFFER {
    char mText[N];

    // Copied at run time on purpose: the first call fills it under the thread-safe
    // initialisation of function-local statics, later calls only test the flag.
    explicit NAME_BUFFER(const char (&text)[N]) noexcept : mText{} {
        for (std::int64_t i = 0; i < N - 1; i++)
            mText[i] = text[i];
        mText[N - 1] = 0;
    }
};
} // namespace Private

template <class T> class Class final : public TypeInfo {
public:
    std::int64_t type_mid() const noexcept override { return static_type_mid(ARGVP<T>); }

    TYPEABI type_abi() const noexcept override {
        static const Private::NAME_BUFFER<sizeof(__PRETTY_FUNCTION__)> name_buffer(__PRETTY_FUNCTION__);
        return TYPEABI{std::int64_t(alignof(T)), std::int64_t(sizeof(T)), name_buffer.mText};
    }

    // The identity of T: non-zero, one per type, the same from every path within a module.
    static std::int64_t static_type_mid(void (&)(const ARGV<T> &)) noexcept {
        return reinterpret_cast<std::int64_t>(&Private::TYPE_MID_ANCHOR<T>);
    }

    // Runs the body of type_abi, so both forms share one name buffer and one flag.
    static TYPEABI static_type_abi(void (&)(const ARGV<T> &)) noexcept { return Class().Class::type_abi(); }
};

// The untyped view a holder gives of its value.
class Reference {
public:
    bool mReadOnly;
    void *mPointer;
    std::int64_t mTypeMid;
    TYPEABI mTypeAbi;
};

namespace Private {
// The view every holder gives of the value it stores: writable, typed as T.
template <class T> inline Reference reference_of(T &value) noexcept {
    return Reference{false, static_cast<void *>(&value), Class<T>::static_type_mid(ARGVP<T>),
                     Class<T>::static_type_abi(ARGVP<T>)};
}
} // namespace Private

// The one check through which every handle gives out a T&: a layout check (address,
// read-only flag, alignment and size), not a type-identity check.
template <class T> class SafeReference {
public:
    explicit SafeReference(const Reference &that) : mPointer(nullptr) {
        using BASE = std::remove_const_t<T>;
        const bool r1x = that.mPointer != nullptr && (std::is_const_v<T> || !that.mReadOnly) &&
                         fits(that.mTypeAbi, Class<BASE>::static_type_abi(ARGVP<BASE>));
        dynamic_assert(r1x);
        T *const r2x = reinterpret_cast<std::int64_t>(that.mPointer) % std::int64_t(alignof(T)) == 0
                           ? static_cast<T *>(that.mPointer)
                           : nullptr;
        dynamic_assert(r2x != nullptr);
        mPointer = r2x;
    }

    T &to() const noexcept { return *mPointer; }

private:
    static bool fits(const TYPEABI &found, const TYPEABI &wanted) noexcept {
        return found.mAlign == wanted.mAlign && found.mSize == wanted.mSize;
    }

    T *mPointer;
};
} // namespace ZANO
