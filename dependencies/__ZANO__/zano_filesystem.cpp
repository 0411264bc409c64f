#include "zano_filesystem.hpp"
// Path text only: splitting, resolving and cutting paths, the form of a path the system takes,
// and the test of names read from input files. Nothing here touches the disk; the current folder
// comes from zano_filesystem_posix.cpp.

#include "zano_runtime.hpp"

#include <cstring>

namespace ZANO {
namespace {

bool is_separator(char unit) noexcept { return unit == '/' || unit == '\\'; }

// The bytes of the character at i: two for a lead byte of a double-byte code page that has its
// trail, so that a trail byte of the value of '\\' is never taken for a separator.
std::int64_t unit_length(const Buffer<char, ARGC<-4>> &view, std::int64_t i, bool double_byte) {
    return double_byte && i + 1 < view.size() && StringProc::narrow_lead_byte(view.get(i)) ? 2 : 1;
}

// The check at the end of a split reads like the tokenizer's: the split must stop at the end.
struct PATH_CURSOR {
    static char varify_ending_item() noexcept { return 0; }
};

String<char> text_of(const Buffer<char, ARGC<-4>> &view, std::int64_t from, std::int64_t count) {
    String<char> ret(count);
    for (std::int64_t i = 0; i < count; i++)
        ret.get(i) = view.get(from + i);
    return ret;
}

// The last separator of the text, or -1. Read from the start: only there is it known which
// byte begins a character.
std::int64_t last_separator(const Buffer<char, ARGC<-4>> &view) {
    const bool double_byte = StringProc::narrow_double_byte();
    std::int64_t ret = -1;
    for (std::int64_t i = 0; i < view.size(); i += unit_length(view, i, double_byte))
        if (is_separator(view.get(i)))
            ret = i;
    return ret;
}

const String<char> &newest(const Deque<String<char>> &stack) { return stack.get(stack.tail()); }

// The name stays inside its folder: not absolute, no drive prefix, no ".." component and, for
// a single name, no separator at all.
bool stays_inside(const Buffer<char, ARGC<-4>> &rax, bool single) {
    const std::int64_t len = rax.size();
    if (len == 0)
        return true;
    // Read in place: a run checks the tens of thousands of names of a capture.
    const char *const text = rax.mBuffer;
    if (is_separator(text[0]))
        return false;
    const char first = text[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (len >= 2 && letter && text[1] == ':')
        return false;
    // Most names are one component: with no separator byte anywhere, only ".." leaves.
    if (std::memchr(text, '/', std::size_t(len)) == nullptr &&
        std::memchr(text, '\\', std::size_t(len)) == nullptr)
        return !(len == 2 && text[0] == '.' && text[1] == '.');
    // Only a byte above 0x7F can lead a double-byte character: ASCII needs no look at the locale.
    unsigned char any = 0;
    for (std::int64_t i = 0; i < len; i++)
        any |= static_cast<unsigned char>(text[i]);
    const bool double_byte = any > 0x7F && StringProc::narrow_double_byte();
    std::int64_t start = 0;
    for (std::int64_t i = 0; i <= len; i++) {
        if (i < len && !is_separator(text[i])) {
            // The byte after a lead byte is the trail of one character, whatever its value.
            if (double_byte && i + 1 < len && StringProc::narrow_lead_byte(text[i]))
                i++;
            continue;
        }
        if (i < len && single)
            return false;
        if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

Deque<String<char>> FileSystemProc::decouple_path_name(const String<char> &path) {
    Deque<String<char>> ret;
    if (path.empty())
        return ret;
    const Buffer<char, ARGC<-4>> rax = path.raw();
    const std::int64_t len = rax.size();
    const bool double_byte = StringProc::narrow_double_byte();
    std::int64_t ix = is_separator(rax.get(0)) ? 1 : 0;
    while (true) {
        const std::int64_t start = ix;
        while (ix < len && !is_separator(rax.get(ix)))
            ix += unit_length(rax, ix, double_byte);
        if (ix == start)
            break;
        ret.add(text_of(rax, start, ix - start));
        if (ix == len)
            break;
        ix++;
    }
    // Text left after an empty run: two separators in a row.
    const PATH_CURSOR r1x{};
    const char rbx = ix < len ? rax.get(ix) : char(0);
    dynamic_assert(rbx == r1x.varify_ending_item ());
    return ret;
}

String<char> FileSystemProc::absolute_path(const String<char> &path) {
    const Deque<String<char>> r1x = decouple_path_name(path);
    bool rooted = !path.empty() && is_separator(path.get(0));
    Deque<String<char>> parts;
    if (!rooted && r1x.length() > 0) {
        const String<char> &first = r1x.get(r1x.find_pos(0));
        if (first.equal(Plain<char>(".")) || first.equal(Plain<char>(".."))) {
            // The current folder always begins at the root.
            parts = decouple_path_name(working_path());
            rooted = true;
        }
    }
    parts.reserve(r1x.length());
    for (std::int64_t i = 0; i < r1x.length(); i++)
        parts.add(r1x.get(r1x.find_pos(i)));
    Deque<String<char>> stack;
    stack.reserve(parts.length());
    for (std::int64_t i = 0; i < parts.length(); i++) {
        const String<char> &part = parts.get(parts.find_pos(i));
        const bool up = part.equal(Plain<char>(".."));
        if (part.equal(Plain<char>(".")))
            continue;
        if (stack.empty()) {
            // ".." never climbs above the root; a relative path keeps it.
            if (!(up && rooted))
                stack.add(part);
        } else if (up && !newest(stack).equal(Plain<char>(".."))) {
            stack.pop();
        } else {
            stack.add(part);
        }
    }
    // A relative path that climbs back to where it began ("scene/..") names the current folder,
    // as "." does: an empty text would name no folder at all.
    if (!rooted && stack.empty() && r1x.length() > 0)
        return working_path();
    std::int64_t total = rooted ? 1 : 0;
    for (std::int64_t i = 0; i < stack.length(); i++)
        total = Private::checked_sum(total, Private::checked_sum(stack.get(stack.find_pos(i)).length(), 1));
    String<char> ret(total);
    std::int64_t at = 0;
    if (rooted)
        ret.get(at++) = '/';
    for (std::int64_t i = 0; i < stack.length(); i++) {
        const String<char> &part = stack.get(stack.find_pos(i));
        const Buffer<char, ARGC<-4>> rax = part.raw();
        for (std::int64_t k = 0; k < rax.size(); k++)
            ret.get(at++) = rax.get(k);
        ret.get(at++) = '/';
    }
    return ret;
}

String<char> FileSystemProc::path_name(const String<char> &path) {
    const Buffer<char, ARGC<-4>> rax = path.raw();
    const std::int64_t ix = last_separator(rax);
    return text_of(rax, ix + 1, rax.size() - ix - 1);
}

String<char> FileSystemProc::path_folder(const String<char> &path) {
    const Buffer<char, ARGC<-4>> rax = path.raw();
    const std::int64_t ix = last_separator(rax);
    return ix > 0 ? text_of(rax, 0, ix) : String<char>();
}

// The text before the first NUL, '\\' turned into '/' where it is a whole character. A path string
// without storage fails in raw () ("mString.size () > 0").
String<char> Private::native_path(const String<char> &path) {
    const Buffer<char, ARGC<-4>> rax = path.raw();
    String<char> ret(rax.size());
    const bool double_byte = StringProc::narrow_double_byte();
    for (std::int64_t i = 0; i < rax.size(); i++) {
        const char unit = rax.get(i);
        ret.get(i) = unit == '\\' ? '/' : unit;
        // The byte after a lead byte is the trail of one character, whatever its value.
        if (double_byte && StringProc::narrow_lead_byte(unit) && i + 1 < rax.size()) {
            i++;
            ret.get(i) = rax.get(i);
        }
    }
    return ret;
}

void FileSystemProc::check_inner_path(const String<char> &input_file, const Buffer<STRU8, ARGC<-4>> &name) {
    if (check_ascii_path(input_file, name))
        return;
    String<STRU8> text(name.size());
    for (std::int64_t i = 0; i < name.size(); i++)
        text.get(i) = name.get(i);
    check_input_name(input_file, narrow_name(input_file, text), false);
}

void FileSystemProc::check_inner_path(const String<char> &input_file, const String<STRU8> &name) {
    if (name.empty() || check_ascii_path(input_file, name.raw()))
        return;
    check_input_name(input_file, narrow_name(input_file, name), false);
}

// ASCII is well-formed, spelt by every code page, and its own narrow text: checked in place.
bool FileSystemProc::check_ascii_path(const String<char> &input_file, const Buffer<STRU8, ARGC<-4>> &name) {
    const Buffer<char, ARGC<-4>> ascii = StringProc::ascii_view(name);
    if (ascii.size() != name.size())
        return false;
    // The text is built only for the refusal's line.
    if (!stays_inside(ascii, false))
        check_input_name(input_file, text_of(ascii, 0, ascii.size()), false);
    return true;
}

String<char> FileSystemProc::check_inner_name(const String<char> &input_file, const String<STRU8> &name) {
    String<char> ret = narrow_name(input_file, name);
    check_input_name(input_file, ret, true);
    return ret;
}

void FileSystemProc::check_utf8_name(const String<char> &input_file, const String<STRU8> &name) {
    const bool name_is_utf8 = StringProc::well_formed_u8s(name);
    if (!name_is_utf8) {
        Private::with_console([&](ConsoleService &console) {
            console.error(input_file, " : the name '", StringProc::shown_u8s_as(name), "' is not UTF-8");
        });
    }
    dynamic_assert(name_is_utf8);
}

String<char> FileSystemProc::narrow_name(const String<char> &input_file, const String<STRU8> &name) {
    check_utf8_name(input_file, name);
    String<char> ret;
    const bool name_in_code_page = StringProc::cvt_u8s_as_exact(name, ret);
    if (!name_in_code_page) {
        Private::with_console([&](ConsoleService &console) {
            console.error(input_file, " : the name '", StringProc::shown_u8s_as(name),
                          "' holds a character the locale's code page lacks");
        });
    }
    dynamic_assert(name_in_code_page);
    return ret;
}

void FileSystemProc::check_input_name(const String<char> &input_file, const String<char> &name, bool single) {
    const bool name_stays_inside = name.empty() || stays_inside(name.raw(), single);
    if (!name_stays_inside) {
        Private::with_console([&](ConsoleService &console) {
            console.error(input_file, " : the name '", name, "' leaves its folder");
        });
    }
    dynamic_assert(name_stays_inside);
}

} // namespace ZANO
