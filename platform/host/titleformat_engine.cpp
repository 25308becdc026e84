// Title-format compiler and evaluator (language described in titleformat_engine.h).
#include "titleformat_engine.h"
#include <algorithm>
#include <climits>
#include <optional>

namespace tf {

namespace {

// Turns a title-format pattern into a tree of nodes once, then walks that tree at each evaluation.
// compile runs a recursive-descent parser and returns null on a syntax error; an unknown function
// or a wrong argument count still compiles and shows as a bracketed message in the output.
// evaluate sets up a fresh evaluator that appends to one string, while each item also returns a
// truth, roughly whether a value was found. Brackets and conditional functions decide on that
// truth and cut the string back to drop rejected text. A hook, if given, is asked before the field
// source and the built-ins.
enum class fn : uint8_t {
    // No table entry carries this id; a name that is not in the table is marked by a null
    // node::func instead.
    unknown,
    if_, if2, if3, ifequal, ifgreater, iflonger,
    meta, meta_num,
    char_, crlf, tab,
    replace, left, right, substr, len, upper, lower, caps, caps2, trim, pad, pad_right, repeat,
    directory, directory_path, filename, ext,
    num, add, sub, mul, div, mod, min, max,
    // The trailing underscore avoids reserved words: and, or, xor and not are operator spellings
    // in C++, just as if and char are keywords.
    and_, or_, xor_, not_, strcmp, stricmp, greater, longer,
};

// Means "no upper limit" in max_args. It is the largest uint8_t, so a real limit has to stay below
// it.
constexpr uint8_t any_count = 255;

struct fn_info {
    const char* name;
    fn id;
    uint8_t min_args, max_args;
};

// Names must be lower case, because the lookup compares them with a folded name. The counts are
// checked at evaluation, not at compile time, and the built-ins index their arguments relying on
// min_args. "cut" is a second name for left.
const fn_info functions[] = {
    {"if", fn::if_, 2, 3},           {"if2", fn::if2, 2, 2},
    {"if3", fn::if3, 2, any_count},  {"ifequal", fn::ifequal, 4, 4},
    {"ifgreater", fn::ifgreater, 4, 4}, {"iflonger", fn::iflonger, 4, 4},
    {"meta", fn::meta, 1, 2},        {"meta_num", fn::meta_num, 1, 1},
    {"char", fn::char_, 1, 1},       {"crlf", fn::crlf, 0, 0},
    {"tab", fn::tab, 0, 1},          {"replace", fn::replace, 3, any_count},
    {"left", fn::left, 2, 2},        {"cut", fn::left, 2, 2},
    {"right", fn::right, 2, 2},      {"substr", fn::substr, 3, 3},
    {"len", fn::len, 1, 1},          {"upper", fn::upper, 1, 1},
    {"lower", fn::lower, 1, 1},      {"caps", fn::caps, 1, 1},
    {"caps2", fn::caps2, 1, 1},      {"trim", fn::trim, 1, 1},
    {"pad", fn::pad, 2, 3},          {"pad_right", fn::pad_right, 2, 3},
    {"repeat", fn::repeat, 2, 2},    {"directory", fn::directory, 1, 2},
    {"directory_path", fn::directory_path, 1, 1}, {"filename", fn::filename, 1, 1},
    {"ext", fn::ext, 1, 1},          {"num", fn::num, 2, 2},
    {"add", fn::add, 2, any_count},  {"sub", fn::sub, 2, any_count},
    {"mul", fn::mul, 2, any_count},  {"div", fn::div, 2, any_count},
    {"mod", fn::mod, 2, any_count},  {"min", fn::min, 2, any_count},
    {"max", fn::max, 2, any_count},  {"and", fn::and_, 1, any_count},
    {"or", fn::or_, 1, any_count},   {"xor", fn::xor_, 1, any_count},
    {"not", fn::not_, 1, 1},         {"strcmp", fn::strcmp, 2, 2},
    {"stricmp", fn::stricmp, 2, 2},  {"greater", fn::greater, 2, 2},
    {"longer", fn::longer, 2, 2},
};

// Works on ASCII only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string folded(const char* s, size_t n) {
    std::string out(s, n);
    for (char& c : out) c = fold_ascii(c);
    return out;
}

const fn_info* find_function(const std::string& folded_name) {
    for (const fn_info& f : functions)
        if (folded_name == f.name) return &f;
    return nullptr;
}

}  // namespace

// Declared ahead because a node holds sequences of nodes; std::vector accepts an element type that
// is still incomplete here.
struct node;
using sequence = std::vector<node>;

struct node {
    // Must stay the first member: the parser creates nodes as node{node::literal}, which sets the
    // first member and leaves the others at their defaults.
    enum kind_t : uint8_t { literal, field, bracket, call } kind;
    const fn_info* func = nullptr;  // call: null when unknown to the player
    std::string text;               // literal: the text; field, call: the name as written
    std::string key;                // field: the folded name
    std::vector<sequence> args;     // call: the arguments; bracket: its contents
};

// Evaluation takes it as const and keeps its working state in the evaluator, so one compiled
// program can be evaluated many times.
struct program {
    sequence root;
};

// ---------------------------------------------------------------------------------------------------------
// Compiler

namespace {

// Walks m_p forward through the pattern, without backtracking. After a failure the cursor and
// depth are left as they were, so a parser is good for one parse. Nodes copy their text, so the
// pattern need not outlive it.
class parser {
public:
    parser(const char* p, const char* end) : m_p(p), m_end(end) {}

    bool parse(sequence& root) { return parse_sequence(root, context::top); }

private:
    // Says what may end the sequence being read: the end of input for top, ']' for bracket, ')'
    // for paren, and ',' or ')' for argument.
    enum class context { top, bracket, paren, argument };

    const char* m_p;
    const char* m_end;
    // Counts open brackets, parentheses and calls together. It bounds the recursion of the parser
    // and thereby of the evaluator, which recurses through the same tree.
    size_t m_depth = 0;

    static void add_literal(sequence& seq, const char* s, size_t n) {
        if (!n) return;
        // Adjacent literals are merged, so "a,b" at top level ends up as one node although it is
        // read in three pieces.
        if (!seq.empty() && seq.back().kind == node::literal) {
            seq.back().text.append(s, n);
            return;
        }
        node lit{node::literal};
        lit.text.assign(s, n);
        seq.push_back(std::move(lit));
    }

    // Splices the contents of a parenthesised group into the surrounding sequence. Literals go
    // through add_literal so that they merge with the "(" before them.
    static void append_sequence(sequence& seq, sequence&& more) {
        for (node& n : more) {
            if (n.kind == node::literal) add_literal(seq, n.text.data(), n.text.size());
            else seq.push_back(std::move(n));
        }
    }

    // Depth max_nesting still passes, one more fails. A failed enter is not undone, since it ends
    // the whole parse; a successful one needs its leave.
    bool enter() { return ++m_depth <= max_nesting; }
    void leave() { --m_depth; }

    // Reads up to the context's end; the closing ']' or ')' of a bracket or paren is consumed, the ',' or
    // ')' ending an argument is left for the caller.
    bool parse_sequence(sequence& seq, context ctx) {
        while (m_p < m_end) {
            const char c = *m_p;
            switch (c) {
                // Line breaks outside quotes and field names are dropped, so a pattern may be
                // spread over several lines without changing its output.
                case '\r':
                case '\n':
                    ++m_p;
                    break;
                case '\'': {
                    // Quoted text is taken raw, special characters and line breaks included. An
                    // empty pair stands for one apostrophe: it''s gives "it's". Inside quotes
                    // there is no such escape: 'it''s' is two quoted pieces and gives "its".
                    const char* close = static_cast<const char*>(memchr(m_p + 1, '\'', m_end - m_p - 1));
                    if (!close) return false;
                    if (close == m_p + 1) add_literal(seq, "'", 1);
                    else add_literal(seq, m_p + 1, close - m_p - 1);
                    m_p = close + 1;
                    break;
                }
                case '%': {
                    const char* close = static_cast<const char*>(memchr(m_p + 1, '%', m_end - m_p - 1));
                    // A missing closing '%' and an empty name both reject the pattern. Any other
                    // text between the signs is accepted as a name.
                    if (!close || close == m_p + 1) return false;
                    node f{node::field};
                    f.text.assign(m_p + 1, close - m_p - 1);
                    f.key = folded(f.text.data(), f.text.size());
                    seq.push_back(std::move(f));
                    m_p = close + 1;
                    break;
                }
                case '[': {
                    ++m_p;
                    if (!enter()) return false;
                    node b{node::bracket};
                    // A bracket has exactly one argument sequence, even when empty; the evaluator
                    // reads args[0] without checking.
                    b.args.emplace_back();
                    if (!parse_sequence(b.args[0], context::bracket)) return false;
                    leave();
                    seq.push_back(std::move(b));
                    break;
                }
                case ']':
                    // A ']' that closes nothing is an error, also inside a group or argument
                    // opened within the bracket, as in "[(]".
                    if (ctx != context::bracket) return false;
                    ++m_p;
                    return true;
                case '(': {
                    // A literal group: its parentheses are text, its contents ordinary pattern.
                    ++m_p;
                    if (!enter()) return false;
                    sequence inner;
                    if (!parse_sequence(inner, context::paren)) return false;
                    leave();
                    add_literal(seq, "(", 1);
                    // No node is made for the group, so fields inside it count towards the truth
                    // of the sequence around it.
                    append_sequence(seq, std::move(inner));
                    add_literal(seq, ")", 1);
                    break;
                }
                case ')':
                    // Left unread so that parse_call can tell whether another argument follows.
                    if (ctx == context::argument) return true;
                    if (ctx != context::paren) return false;
                    ++m_p;
                    return true;
                case ',':
                    // Only a comma directly inside an argument separates. In a group or bracket it
                    // is text, so $len((a,b)) has the single argument "(a,b)".
                    if (ctx == context::argument) return true;
                    add_literal(seq, ",", 1);
                    ++m_p;
                    break;
                case '$':
                    if (!parse_call(seq)) return false;
                    break;
                // Takes a whole run of ordinary characters at once. The special characters are all
                // ASCII, so a multi-byte character is never split.
                default: {
                    const char* start = m_p;
                    while (m_p < m_end && !is_special(*m_p)) ++m_p;
                    add_literal(seq, start, m_p - start);
                    break;
                }
            }
        }
        // Running out of input is fine only at top level; elsewhere a closing character is
        // missing.
        return ctx == context::top;
    }

    // Must list the same characters as the cases of parse_sequence. One listed here without a case
    // there would reach the default branch, consume nothing and loop forever.
    static bool is_special(char c) {
        switch (c) {
            case '\r': case '\n': case '\'': case '%': case '[': case ']': case '(': case ')': case '$': case ',':
                return true;
            default:
                return false;
        }
    }

    static bool is_name_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // Starts on the '$'. A name needs at least one character and a '(' right after it; a bare '$'
    // rejects the pattern and has to be quoted to be text.
    bool parse_call(sequence& seq) {
        const char* name = ++m_p;
        while (m_p < m_end && is_name_char(*m_p)) ++m_p;
        if (m_p == name || m_p == m_end || *m_p != '(') return false;
        node call{node::call};
        call.text.assign(name, m_p - name);
        // Null for an unknown name, which is not an error yet, because a hook may supply the
        // function at evaluation.
        call.func = find_function(folded(name, m_p - name));
        ++m_p;
        if (!enter()) return false;
        // "$f()" has no arguments at all, whereas "$f(,)" has two empty ones and "$f( )" has one
        // holding a space.
        if (m_p < m_end && *m_p == ')') {
            ++m_p;
        } else {
            for (;;) {
                call.args.emplace_back();
                if (!parse_sequence(call.args.back(), context::argument)) return false;
                if (m_p == m_end) return false;
                if (*m_p++ == ')') break;  // else ','
            }
        }
        leave();
        seq.push_back(std::move(call));
        return true;
    }
};

}  // namespace

// A null pattern and a syntax error both give null. An empty pattern is valid and evaluates to
// empty text.
std::shared_ptr<const program> compile(const char* utf8_pattern) {
    if (!utf8_pattern) return nullptr;
    auto p = std::make_shared<program>();
    parser ps(utf8_pattern, utf8_pattern + strlen(utf8_pattern));
    if (!ps.parse(p->root)) return nullptr;
    return p;
}

// ---------------------------------------------------------------------------------------------------------
// Text helpers

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts code points, not bytes: "é" stored as two bytes counts once, but a letter with a separate
// combining accent counts twice.
size_t char_count(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        if (!is_continuation(c)) ++n;
    return n;
}

// Byte offset of character index i (the end when the text is shorter).
size_t char_offset(const std::string& s, size_t i) {
    // Counts i down at each lead byte. In "aéb" index 2 gives byte offset 3, because the "é" takes
    // offsets 1 and 2.
    size_t pos = 0;
    while (pos < s.size()) {
        if (!is_continuation(s[pos])) {
            if (i == 0) return pos;
            --i;
        }
        ++pos;
    }
    return s.size();
}

// Leading integer of a text, saturated to the range of int64.
int64_t to_int(const std::string& s) {
    // Skips leading blanks and one sign, then stops at the first non-digit: "12/20" gives 12, and
    // a text without digits gives 0.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint64_t v = 0;
    // The negative range reaches one further than the positive, so the magnitude of INT64_MIN must
    // be allowed.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(s[i] - '0');
        // Tests before multiplying, so v never passes the limit. With v = 922337203685477580 a
        // further digit 7 still fits INT64_MAX, while 8 is cut to the limit.
        if (v > (limit - digit) / 10) {
            v = limit;
            break;
        }
        v = v * 10 + digit;
    }
    // Negated while unsigned, because the magnitude of INT64_MIN has no positive int64_t.
    return negative ? int64_t(0 - v) : int64_t(v);
}

// Does no checking of its own; $char filters out invalid values first. Example: 0xE9 falls in the
// two-byte range and becomes C3 A9.
void append_codepoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool is_ascii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Case mapping of all of Unicode through the system's invariant tables; ASCII text takes a short path.
std::wstring map_case(const std::wstring& w, DWORD how) {
    // LCMapStringW rejects a length of zero, so empty text returns early.
    if (w.empty()) return w;
    std::wstring out(w.size(), L'\0');
    int n = LCMapStringW(LOCALE_INVARIANT, how, w.data(), int(w.size()), out.data(), int(out.size()));
    // The result has the length of the input in every case, on failure too. capitalise depends on
    // this when it indexes both mappings by position.
    if (n != int(w.size())) return w;  // only one-for-one mappings are used
    return out;
}

std::string to_case(const std::string& s, bool upper) {
    if (is_ascii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            else if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        return out;
    }
    return fb_utf8(map_case(fb_utf16(s), upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE));
}

// First letter of every word upper case; the rest lower case ($caps) or unchanged ($caps2).
std::string capitalise(const std::string& s, bool lower_rest) {
    std::wstring w = fb_utf16(s);
    std::wstring up = map_case(w, LCMAP_UPPERCASE);
    std::wstring down = lower_rest ? map_case(w, LCMAP_LOWERCASE) : w;
    bool word_start = true;
    for (size_t i = 0; i < w.size(); ++i) {
        // Kept before w[i] is overwritten, because it decides whether the next character starts a
        // word.
        const wchar_t c = w[i];
        w[i] = word_start ? up[i] : down[i];
        // wcschr would also find the terminating null, hence the extra test. "AC/DC live" becomes
        // "Ac/Dc Live" with $caps and "AC/DC Live" with $caps2. An apostrophe starts no word, so
        // "don't" becomes "Don't".
        word_start = wcschr(L" \t\r\n([{/-\"", c) != nullptr && c != L'\0';
    }
    return fb_utf8(w);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

// The non-empty components of a path between its separators, the file name last.
std::vector<std::string> path_parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t sep = path.find_first_of("\\/", start);
        // The last component ends at the end of the text; start then becomes size + 1, which stops
        // the loop.
        if (sep == std::string::npos) sep = path.size();
        if (sep > start) parts.emplace_back(path, start, sep - start);
        start = sep + 1;
    }
    return parts;
}

std::string file_name_part(const std::string& path) {
    size_t sep = last_separator(path);
    // A path that ends in a separator has an empty file name.
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Evaluator

namespace {

// Lets a hook append straight to the evaluator's output string. The caller notes the length first
// and can cut the text off again.
class text_out final : public titleformat_text_out {
public:
    explicit text_out(std::string& s) : m_s(s) {}
    void write(const GUID&, const char* data, size_t len) override {
        if (!data) return;
        // A length of SIZE_MAX marks null-terminated text.
        m_s.append(data, len == SIZE_MAX ? strlen(data) : len);
    }

private:
    std::string& m_s;
};

class evaluator;

// The arguments of one call. Each is evaluated at most once when the hook asks for it; the built-ins
// reuse what the hook asked for, so a hook that reads every parameter does not make nested calls
// evaluate their arguments again and again.
class call_args final : public titleformat_hook_function_params {
public:
    call_args(evaluator& ev, const node& call) : m_ev(ev), m_call(call) {}

    size_t get_param_count() override { return m_call.args.size(); }
    void get_param(size_t index, const char*& text, size_t& len) override;

    size_t count() const { return m_call.args.size(); }
    // i must be below count(); callers rely on the argument check in evaluator::call.
    bool eval(size_t i, std::string& out);  // appends; returns the truth
    std::string text(size_t i, bool* truth = nullptr) {
        std::string s;
        bool t = eval(i, s);
        if (truth) *truth = t;
        return s;
    }
    // Evaluates into a throwaway string, so a condition adds nothing to the output.
    bool truth(size_t i) {
        std::string s;
        return eval(i, s);
    }
    int64_t number(size_t i, bool* truth = nullptr) { return to_int(text(i, truth)); }

private:
    struct slot {
        std::string text;
        bool truth = false;
    };
    evaluator& m_ev;
    const node& m_call;
    std::vector<std::optional<slot>> m_cache;  // filled only when the hook asks
};

// Serves one evaluate call. The hook and the filter may be null; the field source is required.
class evaluator {
public:
    evaluator(field_source& src, titleformat_hook* hook, titleformat_text_filter* filter)
        : m_src(src), m_hook(hook), m_filter(filter) {}

    bool sequence_(const sequence& seq, std::string& out) {
        bool truth = false;
        // Uses |= rather than ||, because each item has to write its text even after one has been
        // true.
        for (const node& n : seq) truth |= item(n, out);
        return truth;
    }

private:
    field_source& m_src;
    titleformat_hook* m_hook;
    titleformat_text_filter* m_filter;
    // Only grows: text that is later cut from the output has still used up its share of the
    // budget.
    size_t m_generated = 0;
    // Overwritten by any field or meta lookup, so arguments must be evaluated before it is filled,
    // not between filling and using it.
    std::string m_value;  // scratch for field values

    bool item(const node& n, std::string& out) {
        switch (n.kind) {
            case node::literal:
                out += n.text;
                // Literals are never true, so "[abc]" yields nothing, while "[ - %album%]" appears
                // whole when the field exists.
                return false;
            case node::field:
                return field(n, out);
            case node::bracket: {
                const size_t mark = out.size();
                // The contents are written first and judged afterwards; without a true item the
                // output is cut back to the mark.
                if (sequence_(n.args[0], out)) return true;
                out.resize(mark);
                return false;
            }
            case node::call:
                return call(n, out);
        }
        return false;
    }

    // Only values from the field source pass the filter. Literals and text written by a hook do
    // not.
    void put_value(const std::string& value, std::string& out) {
        if (!m_filter) {
            out += value;
            return;
        }
        std::string filtered;
        m_filter->write(titleformat_inputtypes::meta, filtered, value.data(), value.size());
        out += filtered;
    }

    bool field(const node& n, std::string& out) {
        if (m_hook) {
            const size_t mark = out.size();
            text_out to(out);
            bool found = false;
            // The hook gets the name as written, the field source the folded key. A return of true
            // settles the field, with found as its truth; otherwise whatever the hook wrote is
            // removed.
            if (m_hook->process_field(&to, n.text.data(), n.text.size(), found)) return found;
            out.resize(mark);
        }
        m_value.clear();
        if (m_src.get_field(n.key.data(), n.key.size(), m_value)) {
            put_value(m_value, out);
            return true;
        }
        // A missing field shows as "?" but is false, so inside brackets the mark vanishes with the
        // rest.
        out += '?';
        return false;
    }

    // How many of the wanted bytes a generating function may still produce.
    size_t allow(size_t wanted) {
        // Cannot wrap below zero, because no more than what is left is ever added to m_generated.
        size_t left = generated_text_budget - m_generated;
        size_t n = std::min(wanted, left);
        m_generated += n;
        return n;
    }

    bool call(const node& n, std::string& out) {
        // Shared by the hook and the built-in, so arguments the hook has read before declining are
        // not evaluated again.
        call_args args(*this, n);
        if (m_hook) {
            const size_t mark = out.size();
            text_out to(out);
            bool found = false;
            // Runs before the lookup result and argument count are looked at, so a hook can add
            // functions, replace built-ins or take other counts.
            if (m_hook->process_function(&to, n.text.data(), n.text.size(), &args, found)) return found;
            out.resize(mark);
        }
        if (!n.func) {
            out += "[UNKNOWN FUNCTION]";
            return false;
        }
        const fn_info& f = *n.func;
        // $replace takes a text plus pairs, so its count must be odd. A wrong count prints a
        // message: $cut with one argument gives "[INVALID $CUT SYNTAX]".
        if (args.count() < f.min_args || (f.max_args != any_count && args.count() > f.max_args) ||
            (f.id == fn::replace && args.count() % 2 == 0)) {
            out += "[INVALID $";
            out += to_case(n.text, true);
            out += " SYNTAX]";
            return false;
        }
        return builtin(f.id, args, out);
    }

    bool meta(call_args& args, std::string& out) {
        const std::string name = to_case(args.text(0), false);
        if (args.count() == 2) {
            const int64_t index = args.number(1);
            m_value.clear();
            // The index counts from 0. A negative one is refused before the cast to size_t could
            // turn it into a huge number.
            if (index < 0 || !m_src.get_meta(name.data(), name.size(), size_t(index), m_value)) return false;
            put_value(m_value, out);
            return true;
        }
        // Without an index the values are joined: "A" and "B" give "A, B". The loop ends at the
        // first index without a value, and the truth is whether there was one at index 0.
        size_t i = 0;
        for (;; ++i) {
            m_value.clear();
            if (!m_src.get_meta(name.data(), name.size(), i, m_value)) break;
            if (i) out += ", ";
            put_value(m_value, out);
        }
        return i > 0;
    }

    size_t meta_count(call_args& args) {
        const std::string name = to_case(args.text(0), false);
        // There is no direct count, so indices are probed until one has no value.
        size_t i = 0;
        while (m_src.get_meta(name.data(), name.size(), i, m_value)) ++i;
        return i;
    }

    // Arithmetic over two or more operands; wraps instead of overflowing.
    bool arithmetic(fn id, call_args& args, std::string& out) {
        // True when at least one operand was true, whatever the result. Operands apply from left
        // to right: $sub(10,3,2) is 7, then 5.
        bool truth = false, t = false;
        int64_t acc = args.number(0, &t);
        truth |= t;
        for (size_t i = 1; i < args.count(); ++i) {
            const int64_t v = args.number(i, &t);
            truth |= t;
            switch (id) {
                // Done in unsigned arithmetic, where wrapping is defined; signed overflow is not.
                case fn::add: acc = int64_t(uint64_t(acc) + uint64_t(v)); break;
                case fn::sub: acc = int64_t(uint64_t(acc) - uint64_t(v)); break;
                case fn::mul: acc = int64_t(uint64_t(acc) * uint64_t(v)); break;
                case fn::div:
                    // INT64_MIN / -1 does not fit int64_t and can trap, so -1 is handled as a
                    // negation. A zero divisor leaves the value as it is: $div(7,0) gives 7.
                    if (v == -1) acc = int64_t(0 - uint64_t(acc));
                    else if (v != 0) acc /= v;
                    break;
                case fn::mod:
                    // The remainder by -1 is 0 for any value, and the same trap is avoided. A zero
                    // divisor again changes nothing.
                    if (v == -1) acc = 0;
                    else if (v != 0) acc %= v;
                    break;
                case fn::min: acc = std::min(acc, v); break;
                case fn::max: acc = std::max(acc, v); break;
                default: break;
            }
        }
        out += std::to_string(acc);
        return truth;
    }

    void replace_all(const std::string& s, call_args& args, std::string& out) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 1; i + 1 < args.count(); i += 2) {
            std::string from = args.text(i);
            // An empty search text would match everywhere without advancing pos, so its pair is
            // left out and its replacement is not evaluated.
            if (!from.empty()) pairs.emplace_back(std::move(from), args.text(i + 1));
        }
        size_t pos = 0;
        while (pos < s.size()) {
            bool replaced = false;
            // At each position the first matching pair wins, and inserted text is not searched
            // again: $replace(ab,a,b,b,a) gives "ba".
            for (const auto& [from, to] : pairs) {
                if (s.compare(pos, from.size(), from) != 0) continue;
                // Growth beyond the original counts against the budget.
                size_t grow = to.size() > from.size() ? to.size() - from.size() : 0;
                // When the budget cannot cover the growth, the matched text stays. Replacements
                // that do not lengthen the text cost nothing and still happen.
                if (allow(grow) == grow) out += to;
                else out += from;
                pos += from.size();
                replaced = true;
                break;
            }
            if (!replaced) out += s[pos++];
        }
    }

    void repeat_text(const std::string& unit, int64_t times, std::string& out) {
        // Padding passes a negative count when the text is already wide enough.
        if (unit.empty() || times <= 0) return;
        // The count is capped first so that the product cannot wrap around.
        const size_t wanted = size_t(std::min<uint64_t>(uint64_t(times), SIZE_MAX / unit.size())) * unit.size();
        size_t bytes = allow(wanted);
        // Writes whole units only: with 8 bytes allowed and a unit of 3, two units appear. A
        // multi-byte character is therefore never cut.
        for (; bytes >= unit.size(); bytes -= unit.size()) out += unit;
    }

    bool builtin(fn id, call_args& args, std::string& out) {
        // Text functions store the truth of their first argument here and return it, so $upper of
        // a missing field stays false.
        bool t = false;
        switch (id) {
            case fn::if_:
                // Only the chosen branch is evaluated, and its truth becomes that of the call.
                // Without a third argument a false condition gives no text and false.
                if (args.truth(0)) return args.eval(1, out);
                return args.count() > 2 && args.eval(2, out);
            case fn::if2: {
                const size_t mark = out.size();
                // Written directly to the output and cut back when false, which avoids a second
                // evaluation.
                if (args.eval(0, out)) return true;
                out.resize(mark);
                return args.eval(1, out);
            }
            case fn::if3: {
                const size_t mark = out.size();
                // Stops before the last argument, which is the fallback: it is kept whatever its
                // truth.
                for (size_t i = 0; i + 1 < args.count(); ++i) {
                    if (args.eval(i, out)) return true;
                    out.resize(mark);
                }
                return args.eval(args.count() - 1, out);
            }
            case fn::ifequal:
                // Compares as integers: "01" equals "1", and two texts without digits are equal
                // because both give 0.
                return args.eval(args.number(0) == args.number(1) ? 2 : 3, out);
            case fn::ifgreater:
                return args.eval(args.number(0) > args.number(1) ? 2 : 3, out);
            case fn::iflonger:
                return args.eval(int64_t(char_count(args.text(0))) > args.number(1) ? 2 : 3, out);
            case fn::meta:
                return meta(args, out);
            case fn::meta_num: {
                const size_t n = meta_count(args);
                out += std::to_string(n);
                return n > 0;
            }
            case fn::char_: {
                const int64_t cp = args.number(0);
                // Zero, surrogates and values above the Unicode range give no text.
                if (cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) append_codepoint(out, uint32_t(cp));
                return false;
            }
            case fn::crlf:
                out += "\r\n";
                return false;
            case fn::tab:
                if (args.count() == 0) out += '\t';
                else repeat_text("\t", args.number(0), out);
                return false;
            case fn::replace: {
                const std::string s = args.text(0, &t);
                replace_all(s, args, out);
                return t;
            }
            case fn::left:
            case fn::right: {
                const std::string s = args.text(0, &t);
                // A negative count becomes 0 and the later min limits it to the length, so total -
                // n cannot wrap. $right(abcde,2) starts at character 3 and gives "de".
                const int64_t n = std::max<int64_t>(args.number(1), 0);
                const size_t total = char_count(s);
                if (id == fn::left) out.append(s, 0, char_offset(s, size_t(std::min<int64_t>(n, int64_t(total)))));
                else out.append(s, char_offset(s, total - size_t(std::min<int64_t>(n, int64_t(total)))));
                return t;
            }
            case fn::substr: {
                // Characters from..to, counted from 1, both included.
                const std::string s = args.text(0, &t);
                // $substr(abcdef,2,4) takes the offsets of characters 1 and 4, which gives "bcd".
                // A range beyond the text is clipped, a reversed one gives nothing.
                const int64_t from = std::max<int64_t>(args.number(1), 1);
                const int64_t to = std::min<int64_t>(args.number(2), int64_t(char_count(s)));
                if (to >= from) {
                    const size_t a = char_offset(s, size_t(from - 1)), b = char_offset(s, size_t(to));
                    out.append(s, a, b - a);
                }
                return t;
            }
            case fn::len:
                out += std::to_string(char_count(args.text(0, &t)));
                return t;
            case fn::upper:
            case fn::lower:
                out += to_case(args.text(0, &t), id == fn::upper);
                return t;
            case fn::caps:
            case fn::caps2:
                out += capitalise(args.text(0, &t), id == fn::caps);
                return t;
            case fn::trim: {
                const std::string s = args.text(0, &t);
                size_t a = 0, b = s.size();
                while (a < b && is_space(s[a])) ++a;
                while (b > a && is_space(s[b - 1])) --b;
                out.append(s, a, b - a);
                return t;
            }
            case fn::pad:
            case fn::pad_right: {
                const std::string s = args.text(0, &t);
                const int64_t width = args.number(1);
                std::string fill = args.count() > 2 ? args.text(2) : std::string(" ");
                // Only the first character of the fill is used, and an empty fill falls back to a
                // space; otherwise nothing would be padded.
                fill = fill.empty() ? std::string(" ") : fill.substr(0, char_offset(fill, 1));
                const int64_t missing = width - int64_t(char_count(s));
                // $pad(ab,4,.) gives "ab..", while $pad_right(ab,4,.) gives "..ab", with the text
                // at the right edge.
                if (id == fn::pad) out += s;
                repeat_text(fill, missing, out);
                if (id == fn::pad_right) out += s;
                return t;
            }
            case fn::repeat: {
                const std::string s = args.text(0, &t);
                repeat_text(s, args.number(1), out);
                return t;
            }
            case fn::directory: {
                // The name of the folder n levels above the file (1: the folder holding it).
                const std::vector<std::string> parts = path_parts(args.text(0, &t));
                const int64_t levels = args.count() > 1 ? args.number(1) : 1;
                // For C:\Music\Album\x.mp3 there are four parts: level 1 picks index 2, "Album",
                // and level 3 picks "C:". Level 4 gives nothing.
                if (levels >= 1 && levels < int64_t(parts.size())) out += parts[parts.size() - 1 - size_t(levels)];
                return t;
            }
            case fn::directory_path: {
                const std::string path = args.text(0, &t);
                const size_t sep = last_separator(path);
                // The separator itself is left out; a path without one has no directory and gives
                // nothing.
                if (sep != std::string::npos) out.append(path, 0, sep);
                return t;
            }
            case fn::filename:
            case fn::ext: {
                const std::string name = file_name_part(args.text(0, &t));
                // Searched in the file name only, so dots in folder names do not matter. "a.b.mp3"
                // splits into "a.b" and "mp3"; without a dot the extension is empty.
                const size_t dot = name.rfind('.');
                if (id == fn::filename) out.append(name, 0, dot == std::string::npos ? name.size() : dot);
                else if (dot != std::string::npos) out.append(name, dot + 1);
                return t;
            }
            case fn::num: {
                // Zero-padded like printf's "%0*lld": the sign counts in the width.
                const int64_t v = args.number(0, &t);
                const int64_t width = args.number(1);
                std::string digits = std::to_string(v);
                const bool negative = digits[0] == '-';
                if (negative) {
                    out += '-';
                    digits.erase(0, 1);
                }
                // $num(-5,4) writes "-", then 4 - 1 - 1 = 2 zeros, then "5": "-005". A number
                // wider than the width is kept whole.
                repeat_text("0", width - int64_t(digits.size()) - (negative ? 1 : 0), out);
                out += digits;
                return t;
            }
            case fn::add:
            case fn::sub:
            case fn::mul:
            case fn::div:
            case fn::mod:
            case fn::min:
            case fn::max:
                return arithmetic(id, args, out);
            case fn::and_:
                // Stops at the first false argument; later ones are not evaluated. As with the
                // other logical functions and comparisons, only a truth results, no text.
                for (size_t i = 0; i < args.count(); ++i)
                    if (!args.truth(i)) return false;
                return true;
            case fn::or_:
                for (size_t i = 0; i < args.count(); ++i)
                    if (args.truth(i)) return true;
                return false;
            case fn::xor_: {
                bool r = false;
                // Needs every argument, so it cannot stop early; true when an odd number of them
                // are true.
                for (size_t i = 0; i < args.count(); ++i) r ^= args.truth(i);
                return r;
            }
            case fn::not_:
                return !args.truth(0);
            case fn::strcmp:
                // Compares byte for byte; $stricmp below lowers both sides first, including
                // non-ASCII letters.
                return args.text(0) == args.text(1);
            case fn::stricmp:
                return to_case(args.text(0), false) == to_case(args.text(1), false);
            case fn::greater:
                return args.number(0) > args.number(1);
            case fn::longer:
                return char_count(args.text(0)) > char_count(args.text(1));
            case fn::unknown:
                break;
        }
        return false;
    }

    friend class call_args;
};

void call_args::get_param(size_t index, const char*& text, size_t& len) {
    // An index past the end gives the hook empty text rather than null.
    text = "";
    len = 0;
    if (index >= m_call.args.size()) return;
    // Sized once for all arguments, so text pointers already handed to the hook stay valid while
    // it asks for more.
    if (m_cache.empty()) m_cache.resize(m_call.args.size());
    std::optional<slot>& s = m_cache[index];
    if (!s) {
        slot fresh;
        fresh.truth = m_ev.sequence_(m_call.args[index], fresh.text);
        s = std::move(fresh);
    }
    text = s->text.data();
    len = s->text.size();
}

bool call_args::eval(size_t i, std::string& out) {
    // The cache is empty unless the hook has read parameters. An argument not found there is
    // evaluated straight into out and not stored.
    if (i < m_cache.size() && m_cache[i]) {
        out += m_cache[i]->text;
        return m_cache[i]->truth;
    }
    return m_ev.sequence_(m_call.args[i], out);
}

}  // namespace

string8 evaluate(const program& p, field_source& src, titleformat_hook* hook, titleformat_text_filter* filter) {
    // A new evaluator each time gives each evaluation the full budget for generated text.
    evaluator ev(src, hook, filter);
    string8 out;
    // The truth of the whole pattern is not passed on; the caller gets the text only.
    ev.sequence_(p.root, out);
    return out;
}

}  // namespace tf
