#pragma once
// The failure path every other component stands on: one exception type whose
// text is fixed at compile time, the literal view, the one catching construct.

#include <cstdint>

namespace ZANO {

// Integral tag: selects template variants (buffer sizes, split variant numbers).
template <std::int64_t N>
struct ARGC {
    static constexpr std::int64_t compile() noexcept { return N; }
};

// Type tag: carries T only; no operation reads it.
template <class T>
class ARGV {};

// The one empty tag function that every caller passes where a type is needed.
template <class T>
inline void ARGVP(const ARGV<T> &) noexcept {}

using STRU8 = unsigned char;
using STRU16 = char16_t;

// A view of a literal text: its first unit and the count before the terminator.
template <class T>
class Plain {
public:
    template <std::int64_t N>
    constexpr Plain(const T (&text)[N]) noexcept : mText(text), mLength(N - 1) {}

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
template <std::int64_t A, std::int64_t B, std::int64_t C>
struct AssertMessage {
    char mText[A + B + C - 2];
};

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
#define dynamic_assert(...)                                                                        \
    do {                                                                                           \
        if (!static_cast<bool>(__VA_ARGS__)) [[unlikely]] {                                        \
            static constexpr auto zano_assert_message_ = ::ZANO::Private::compose_assert_message( \
                "dynamic_assert failed : " #__VA_ARGS__ " : at ", __PRETTY_FUNCTION__,             \
                " in " __FILE__ " ," ZANO_STRINGIZE(__LINE__));                                    \
            ::ZANO::Exception(::ZANO::Plain<char>(zano_assert_message_.mText)).raise();           \
        }                                                                                          \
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
template <class A, class B>
inline void _CALL_TRY_(A &&try_proc, B &&catch_proc) {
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
