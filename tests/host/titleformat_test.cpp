/*
 * Exercises the title-format engine from pattern text to finished string: run() compiles a pattern
 * with tf::compile and passes the program to tf::evaluate with a field source, an optional hook
 * and an optional text filter. fake_track supplies the values and counts lookups, while test_hook
 * answers some fields and functions itself and declines the rest. Evaluation returns only text, so
 * tests observe truth through square brackets, which drop their content when nothing inside was
 * true. Further tests cover malformed patterns, the nesting limit, the budget for generated text
 * and one compiled program used by several threads.
 */
#include <gtest/gtest.h>
#include "titleformat_engine.h"
#include <cctype>
#include <map>
#include <thread>

namespace {

// A track's fields by folded name; multi-value tags are also reachable through $meta.
class fake_track : public tf::field_source {
public:
    std::map<std::string, std::string> fields;
    std::map<std::string, std::vector<std::string>> meta;
    // Counts get_field calls only; get_meta leaves it alone. Tests use it to prove that a
    // parameter was evaluated once.
    int field_calls = 0;

    // Looks in fields first and falls back to the tags in meta. The lookup is exact and the keys
    // are lower case, so %ARTIST% is found only because the engine passes the name already folded.
    bool get_field(const char* name, size_t len, string8& out) override {
        ++field_calls;
        auto it = fields.find(std::string(name, len));
        if (it != fields.end()) {
            out = it->second;
            return true;
        }
        auto m = meta.find(std::string(name, len));
        if (m == meta.end()) return false;
        // Appends to out, so out has to arrive empty. {"Pop", "Europop"} becomes "Pop, Europop",
        // and a tag holding one empty string gives empty text but still returns true, which is how
        // %comment% exists.
        for (size_t i = 0; i < m->second.size(); ++i) out += (i ? ", " : "") + m->second[i];
        return true;
    }
    // Fetches a single value by zero-based index. Genre has two values, so indexes 0 and 1 succeed
    // and 2 returns false, the same answer as for a tag that is absent.
    bool get_meta(const char* name, size_t len, size_t index, string8& out) override {
        auto m = meta.find(std::string(name, len));
        if (m == meta.end() || index >= m->second.size()) return false;
        out = m->second[index];
        return true;
    }
};

// Many expected strings depend on this data: genre must keep two values, comment must stay present
// but empty, and the names "missing" and "nope" must stay undefined. It is returned by value, so a
// test can change its own copy freely.
fake_track sample_track() {
    fake_track t;
    t.meta["artist"] = {"Abba"};
    t.meta["title"] = {"Waterloo"};
    t.meta["album"] = {"Waterloo"};
    t.meta["genre"] = {"Pop", "Europop"};
    t.meta["date"] = {"1974"};
    t.meta["unsynced lyrics"] = {"My, my"};
    t.meta["comment"] = {""};
    t.fields["path"] = "C:\\Music\\Abba\\01 Waterloo.mp3";
    t.fields["filename"] = "01 Waterloo";
    t.fields["_filename"] = "01 Waterloo";
    return t;
}

// Has no tags at all, so %artist% and %title% are missing while the path and file name fields
// still answer. Patterns with a file name fallback are tested against it.
fake_track untagged_track() {
    fake_track t;
    t.fields["path"] = "C:\\Music\\track07.wav";
    t.fields["filename"] = "track07";
    t.fields["_filename"] = "track07";
    return t;
}

// For patterns that are expected to compile. A rejected one is recorded as a non-fatal failure and
// yields a marker text, so the null program is not dereferenced and the remaining rows still run.
// Tests of rejection call tf::compile directly.
std::string run(const char* pattern, tf::field_source& src, titleformat_hook* hook = nullptr,
                titleformat_text_filter* filter = nullptr) {
    auto p = tf::compile(pattern);
    if (!p) {
        ADD_FAILURE() << "does not compile: " << pattern;
        return "<malformed>";
    }
    return tf::evaluate(*p, src, hook, filter);
}

// Text and truth of an expression; the truth is read through [...] around it.
struct case_row {
    const char* pattern;
    const char* text;
    // Separate from the text: "plain text" prints but is false, and %missing% prints "?" and is
    // false, whereas one existing field makes a whole mixture of fields and literals true.
    bool truth;
};

// Evaluates each pattern twice, once bare for its text and once inside brackets. The hook and
// source are shared by all rows, so whatever they record accumulates over the whole table.
void check_rows(const std::vector<case_row>& rows, tf::field_source& src, titleformat_hook* hook = nullptr) {
    for (const case_row& r : rows) {
        EXPECT_EQ(run(r.pattern, src, hook), r.text) << r.pattern;
        // The "<" after the brackets remains in either case. For %artist% the wrapped pattern
        // gives "Abba<"; for %missing% the "?" disappears with the brackets and only "<" is left.
        std::string wrapped = std::string("[") + r.pattern + "]<";
        std::string expect = r.truth ? std::string(r.text) + "<" : std::string("<");
        EXPECT_EQ(run(wrapped.c_str(), src, hook), expect) << "truth of " << r.pattern;
    }
}

// Quotes switch off all syntax, including commas, brackets and line breaks, and two quotes in a
// row print one. Field names ignore case. Round brackets outside a function call are ordinary
// text, as in "%title% (%date%)".
TEST(TitleFormat, FieldsLiteralsAndQuotes) {
    fake_track t = sample_track();
    check_rows({
                   {"%artist%", "Abba", true},
                   {"%ARTIST% - %Title%", "Abba - Waterloo", true},
                   {"%UNSYNCED LYRICS%", "My, my", true},
                   {"%genre%", "Pop, Europop", true},
                   {"%missing%", "?", false},
                   {"%comment%", "", true},  // exists though empty
                   {"by %missing%", "by ?", false},
                   {"plain text, with comma", "plain text, with comma", false},
                   {"'%artist%'", "%artist%", false},
                   {"100'%'", "100%", false},
                   {"''", "'", false},
                   {"it''s", "it's", false},
                   {"'[$if(a,b)]'", "[$if(a,b)]", false},
                   {"%title% (%date%)", "Waterloo (1974)", true},
                   {"(live)", "(live)", false},
                   {"a\r\nb\nc", "abc", false},  // line breaks are layout
                   {"'a\r\nb'", "a\r\nb", false},
                   {"", "", false},
               },
               t);
}

TEST(TitleFormat, Brackets) {
    fake_track t = sample_track();
    fake_track u = untagged_track();
    EXPECT_EQ(run("[%artist% - ]%title%", t), "Abba - Waterloo");
    // The missing artist removes its dash along with it, while %title% outside the brackets still
    // prints the "?" of a missing field.
    EXPECT_EQ(run("[%artist% - ]%title%", u), "?");
    EXPECT_EQ(run("[%artist%]", u), "");
    // Literal text never makes brackets true, so a pair without any field prints nothing.
    EXPECT_EQ(run("[literal only]", t), "");
    EXPECT_EQ(run("[%comment%]x", t), "x");
    // The inner pair is false and vanishes with its slash, while %artist% keeps the outer pair.
    EXPECT_EQ(run("[<%artist%[ / %missing%]>]", t), "<Abba>");
    EXPECT_EQ(run("[<%missing%[ / %artist%]>]", t), "<? / Abba>");  // true through the inner part
    // Brackets pass their truth on and can serve as a condition: [%missing%] selects n and
    // [%artist%] selects y, giving "ny".
    EXPECT_EQ(run("$if([%missing%],y,n)$if([%artist%],y,n)", t), "ny");
}

TEST(TitleFormat, ControlFunctions) {
    fake_track t = sample_track();
    // An $if takes its truth from the branch it selects, not from the condition:
    // "$if(%artist%,yes,no)" prints "yes" yet is false, because "yes" is literal. $if3 takes the
    // first true argument and otherwise its last one, true or not. The numeric and length
    // comparisons are strict, so 5 against 5 selects the second branch. $and, $strcmp and the
    // other tests print no text of their own.
    check_rows({
                   {"$if(%artist%,yes,no)", "yes", false},
                   {"$if(%artist%,%artist%,no)", "Abba", true},
                   {"$if(%missing%,yes,%title%)", "Waterloo", true},
                   {"$if(%missing%,yes)", "", false},
                   {"$if(%comment%,set,unset)", "set", false},
                   {"$if2(%artist%,none)", "Abba", true},
                   {"$if2(%missing%,none)", "none", false},
                   {"$if2(%missing%,%title%)", "Waterloo", true},
                   {"$if3(%missing%,%nope%,%date%,last)", "1974", true},
                   {"$if3(%missing%,%nope%,last)", "last", false},
                   {"$ifequal(%date%,1974,same,diff)", "same", false},
                   {"$ifequal(2,3,same,%date%)", "1974", true},
                   {"$ifgreater(%date%,1973,after,before)", "after", false},
                   {"$ifgreater(5,5,after,before)", "before", false},
                   {"$iflonger(%artist%,3,long,short)", "long", false},
                   {"$iflonger(%artist%,4,long,short)", "short", false},
                   {"$and(%artist%,%title%)", "", true},
                   {"$and(%artist%,%missing%)", "", false},
                   {"$or(%missing%,%title%)", "", true},
                   {"$or(%missing%,x)", "", false},
                   {"$xor(%artist%,%title%)", "", false},
                   {"$not(%missing%)", "", true},
                   {"$strcmp(%title%,Waterloo)", "", true},
                   {"$strcmp(%title%,waterloo)", "", false},
                   {"$stricmp(%title%,WATERLOO)", "", true},
                   {"$stricmp(\xC3\x89t\xC3\xA9,\xC3\xA9T\xC3\x89)", "", true},
                   {"$greater(10,9)", "", true},
                   {"$longer(abc,ab)", "", true},
               },
               t);
}

TEST(TitleFormat, MetaCharAndSeparators) {
    fake_track t = sample_track();
    // A $meta index is zero-based, and one outside the list, negative included, gives empty text.
    // $char writes UTF-8 and prints nothing for 0, negative numbers, surrogates (55296 is 0xD800)
    // and values past 0x10FFFF (1114112 is 0x110000). The expected "\x01" "C" is split into two
    // literals because C is a hex digit and would otherwise be read as part of the escape.
    check_rows({
                   {"$meta(genre)", "Pop, Europop", true},
                   {"$meta(GENRE,1)", "Europop", true},
                   {"$meta(genre,2)", "", false},
                   {"$meta(genre,-1)", "", false},
                   {"$meta(missing)", "", false},
                   {"$meta(title)", "Waterloo", true},
                   {"$meta_num(genre)", "2", true},
                   {"$meta_num(missing)", "0", false},
                   {"$char(65)$char(233)$char(8364)", "A\xC3\xA9\xE2\x82\xAC", false},
                   {"$char(1)C", "\x01" "C", false},
                   {"$char(0)$char(-5)$char(55296)$char(1114112)", "", false},
                   {"a$crlf()b$tab()c$tab(2)d", "a\r\nb\tc\t\td", false},
               },
               t);
}

TEST(TitleFormat, TextFunctions) {
    fake_track t = sample_track();
    // Two spaces at each end, accented letters of two bytes and a word in capitals: $trim must
    // remove only the spaces, $caps turns ROCK into Rock and $caps2 leaves its capitals alone.
    t.meta["name"] = {"  \xC3\x89l\xC3\xA8ve du ROCK  "};
    // Lengths and positions count characters, not bytes, so a three-letter word with two accented
    // letters has $len 3 although it takes five bytes. $substr counts from 1 and includes both
    // ends: 2 to 4 of "Waterloo" is "ate". $replace doesn't scan its own output again, so "aaa"
    // with a to aa stops at six letters. $pad fills after the text, $pad_right before it, and both
    // use only the first character of the fill text. Truth is carried over from the arguments.
    check_rows({
                   {"$replace(%title%,o,0,W,w)", "waterl00", true},
                   {"$replace(aXbXc,X,)", "abc", false},
                   {"$replace(abc,,z)", "abc", false},
                   {"$replace(aaa,a,aa)", "aaaaaa", false},
                   {"$left(%title%,5)", "Water", true},
                   {"$left(%title%,50)", "Waterloo", true},
                   {"$left(%title%,-1)", "", true},
                   {"$cut(\xC3\xA9t\xC3\xA9,2)", "\xC3\xA9t", false},
                   {"$right(%title%,3)", "loo", true},
                   {"$right(\xC3\xA9t\xC3\xA9,1)", "\xC3\xA9", false},
                   {"$substr(%title%,2,4)", "ate", true},
                   {"$substr(%title%,6,99)", "loo", true},
                   {"$substr(%title%,5,4)", "", true},
                   {"$len(%title%)", "8", true},
                   {"$len(\xC3\xA9t\xC3\xA9)", "3", false},
                   {"$upper(%title%)", "WATERLOO", true},
                   {"$lower(%title%)", "waterloo", true},
                   {"$upper(\xC3\xA9t\xC3\xA9)", "\xC3\x89T\xC3\x89", false},
                   {"$caps(%name%)", "  \xC3\x89l\xC3\xA8ve Du Rock  ", true},
                   {"$caps2(%name%)", "  \xC3\x89l\xC3\xA8ve Du ROCK  ", true},
                   {"$caps(jean-luc (live))", "Jean-Luc (Live)", false},
                   {"$trim(%name%)", "\xC3\x89l\xC3\xA8ve du ROCK", true},
                   {"$pad(%artist%,6)|", "Abba  |", true},
                   {"$pad_right(%artist%,6,_)", "__Abba", true},
                   {"$pad(%artist%,2)", "Abba", true},
                   {"$pad(ab,4,\xC3\xA9x)", "ab\xC3\xA9\xC3\xA9", false},
                   {"$repeat(ab,3)", "ababab", false},
                   {"$repeat(%artist%,0)", "", true},
               },
               t);
}

TEST(TitleFormat, NumberFunctions) {
    fake_track t = sample_track();
    t.meta["tracknumber"] = {"7"};
    // The width of $num includes the minus sign, so -5 in width 3 is "-05". Text is read up to the
    // first non-digit: "12abc" is 12 and "abc" is 0. Dividing by zero, or taking the remainder,
    // returns the first operand. Sums wrap around at 64 bits, whereas a literal that is too large
    // is clamped to the maximum. The last row joins two results, -2 and 9, into "-29".
    check_rows({
                   {"$num(%tracknumber%,3)", "007", true},
                   {"$num(-5,3)", "-05", false},
                   {"$num(1234,2)", "1234", false},
                   {"$num(12abc,0)", "12", false},
                   {"$num(abc,1)", "0", false},
                   {"$add(%tracknumber%,1)", "8", true},
                   {"$add(1,2,3)", "6", false},
                   {"$sub(10,3,2)", "5", false},
                   {"$mul(-4,5)", "-20", false},
                   {"$div(17,5)", "3", false},
                   {"$div(17,0)", "17", false},
                   {"$mod(17,5)", "2", false},
                   {"$mod(17,0)", "17", false},
                   {"$div(-9223372036854775808,-1)", "-9223372036854775808", false},
                   {"$add(9223372036854775807,1)", "-9223372036854775808", false},
                   {"$add(99999999999999999999,0)", "9223372036854775807", false},
                   {"$min(4,-2,9)$max(4,-2,9)", "-29", false},
               },
               t);
}

TEST(TitleFormat, PathFunctions) {
    fake_track t = sample_track();
    t.fields["url"] = "file://C:\\Music\\Abba\\Gold\\01 Waterloo.mp3";
    // Without a second argument $directory returns the folder next to the file, and a level beyond
    // the root gives empty text. Both slash styles separate folders. The dot in "C:\\a.b\\noext"
    // belongs to a folder, so it must not be taken for the start of an extension.
    check_rows({
                   {"$directory(%path%)", "Abba", true},
                   {"$directory(%url%,2)", "Abba", true},
                   {"$directory(%url%,4)", "C:", true},
                   {"$directory(%path%,9)", "", true},
                   {"$directory(/srv/music/x.mp3)", "music", false},
                   {"$directory_path(%path%)", "C:\\Music\\Abba", true},
                   {"$filename(%path%)", "01 Waterloo", true},
                   {"$filename(C:\\a.b\\noext)", "noext", false},
                   {"$ext(%path%)", "mp3", true},
                   {"$ext(C:\\a\\noext)", "", false},
               },
               t);
}

TEST(TitleFormat, UnknownFunctionsAndWrongArgumentCounts) {
    fake_track t = sample_track();
    // These patterns still compile; the error shows up as text in the result, with the function
    // name in capitals however it was written. It counts as false.
    check_rows({
                   {"$nosuch(%artist%)", "[UNKNOWN FUNCTION]", false},
                   {"$replace_accent(%artist%)", "[UNKNOWN FUNCTION]", false},  // only the hook knows it
                   {"$if(%artist%)", "[INVALID $IF SYNTAX]", false},
                   {"$If2(a,b,c)", "[INVALID $IF2 SYNTAX]", false},
                   {"$replace(a,b)", "[INVALID $REPLACE SYNTAX]", false},
                   {"$crlf(x)", "[INVALID $CRLF SYNTAX]", false},
               },
               t);
    // The marker is false, so brackets hide it and the rest of the pattern prints normally.
    EXPECT_EQ(run("[$nosuch()]%title%", t), "Waterloo");
}

// Handles %hooked%, $first(...) and $replace_accent(...), and declines everything else after writing junk.
class test_hook : public titleformat_hook {
public:
    // Truth reported for the fields this hook answers. Setting it to false gives a field that is
    // handled but not found, which differs from declining it.
    bool field_found = true;
    // Makes the hook read every parameter before it decides, even for calls it then declines, so
    // that repeated evaluation would show up in fake_track::field_calls.
    bool read_all_params = false;
    int functions_asked = 0;
    // Names as they arrive, stored before process_field folds its own copy, so a test can check
    // that the hook sees the spelling used in the pattern.
    std::vector<std::string> fields_asked;

    // The return value says whether the hook takes the field, and found says whether it counts as
    // true. The cast to unsigned char is needed because tolower is undefined for negative values,
    // which bytes of UTF-8 text can be.
    bool process_field(titleformat_text_out* out, const char* name, size_t len, bool& found) override {
        std::string n(name, len);
        fields_asked.push_back(n);
        for (char& c : n) c = char(tolower((unsigned char)c));
        if (n == "hooked" || n == "artist") {
            out->write(titleformat_inputtypes::unknown, n == "artist" ? "Hooked Artist" : "from hook");
            found = field_found;
            return true;
        }
        // Text written before declining must not reach the output; the tests expect "Waterloo" for
        // %title% without any "junk".
        out->write(titleformat_inputtypes::unknown, "junk");
        return false;
    }
    bool process_function(titleformat_text_out* out, const char* name, size_t len,
                          titleformat_hook_function_params* params, bool& found) override {
        ++functions_asked;
        std::string n(name, len);
        for (char& c : n) c = char(tolower((unsigned char)c));
        // The texts are thrown away; the call matters only because it forces the parameter to be
        // evaluated.
        if (read_all_params)
            for (size_t i = 0; i < params->get_param_count(); ++i) params->get_param_text(i);
        if (n == "first") {
            // Reads parameter 0 only, so a second argument stays unevaluated unless
            // read_all_params is set.
            out->write(titleformat_inputtypes::unknown, params->get_param_text(0).c_str());
            found = true;
            return true;
        }
        if (n == "if") {  // overrides the player's own
            out->write(titleformat_inputtypes::unknown, "hook-if");
            found = false;
            return true;
        }
        if (n == "replace_accent") {
            // With any other number of arguments nothing is written, yet the call is still claimed
            // and reported as true.
            if (params->get_param_count() == 1) {
                std::string s = params->get_param_text(0);
                // Replaces the two bytes of each accented e with one plain letter. Searching from
                // the start again is fine, because the inserted "e" can't form the pair anew.
                for (size_t p; (p = s.find("\xC3\xA9")) != std::string::npos;) s.replace(p, 2, "e");
                out->write(titleformat_inputtypes::unknown, s.c_str(), s.size());
            }
            found = true;
            return true;
        }
        out->write(titleformat_inputtypes::unknown, "junk");
        return false;
    }
};

TEST(TitleFormat, HookComesFirstAndGivesTruth) {
    fake_track t = sample_track();
    t.meta["artist"] = {"Beyonc\xC3\xA9"};
    test_hook h;
    EXPECT_EQ(run("%hooked%|%ARTIST%|%title%|%missing%", t, &h), "from hook|Hooked Artist|Waterloo|?");
    // Has to be checked before the next run, since the list keeps growing with every pattern
    // evaluated with this hook.
    EXPECT_EQ(h.fields_asked, (std::vector<std::string>{"hooked", "ARTIST", "title", "missing"}));  // as written
    EXPECT_EQ(run("[%hooked%]$if(x,y)$first(%title%,ignored)", t, &h), "from hookhook-ifWaterloo");
    // The nested $meta is declined by the hook and evaluated by the engine, so the hook receives
    // the finished text "Beyonc\xC3\xA9" as its parameter.
    EXPECT_EQ(run("$replace_accent($meta(artist))|$REPLACE_ACCENT(Caf\xC3\xA9)", t, &h), "Beyonce|Cafe");
    EXPECT_EQ(run("[<$replace_accent(a,b)>]", t, &h), "<>");  // nothing written, still true
    h.field_found = false;
    // The hook still claims %hooked%, but as not found: the brackets drop its text and $if2 moves
    // on to "else".
    EXPECT_EQ(run("[%hooked%]$if2(%hooked%,else)", t, &h), "else");
}

TEST(TitleFormat, HookParametersAreEvaluatedOnceAndOnlyOnRequest) {
    fake_track t = sample_track();
    test_hook h;
    EXPECT_EQ(run("$if2(%title%,%date%)", t, &h), "Waterloo");
    EXPECT_EQ(t.field_calls, 1);  // the hook declined without reading; $date$ never asked

    // A hook that reads every parameter of every call must not make nested calls evaluate again.
    h.read_all_params = true;
    std::string pattern = "%title%";
    // Wraps %title% in 20 calls. If each level evaluated its first parameter once for the hook and
    // again for the built-in function, the lookups would double per level, to 2^20 or about a
    // million, instead of the single one expected below.
    for (int i = 0; i < 20; ++i) pattern = "$if2(" + pattern + ",x)";
    t.field_calls = 0;
    EXPECT_EQ(run(pattern.c_str(), t, &h), "Waterloo");
    EXPECT_EQ(t.field_calls, 1);
}

TEST(TitleFormat, HookParameterAccess) {
    struct params_hook : titleformat_hook {
        std::vector<std::string> seen;
        bool process_field(titleformat_text_out*, const char*, size_t, bool&) override { return false; }
        bool process_function(titleformat_text_out* out, const char*, size_t, titleformat_hook_function_params* p,
                              bool& found) override {
            seen.push_back(std::to_string(p->get_param_count()));
            // The inclusive bound also reads the index equal to the count, which must give an
            // empty string.
            for (size_t i = 0; i <= p->get_param_count(); ++i) seen.push_back(p->get_param_text(i));
            return false;
        }
    } h;
    fake_track t = sample_track();
    EXPECT_EQ(run("$crlf()$if(%artist%,'a,b',)", t, &h), "\r\na,b");
    // $crlf() contributes "0" and one out-of-range read. $if contributes "3", its texts "Abba" and
    // "a,b", the empty third argument and again one read past the end. The quoted comma doesn't
    // split the argument.
    EXPECT_EQ(h.seen, (std::vector<std::string>{"0", "", "3", "Abba", "a,b", "", ""}));
}

TEST(TitleFormat, FilterAppliesToFieldValues) {
    struct upper_filter : titleformat_text_filter {
        void write(const GUID&, string8& out, const char* data, size_t len) override {
            // Appends to out, so the engine's text written so far is kept.
            for (size_t i = 0; i < len; ++i) out += char(toupper((unsigned char)data[i]));
        }
    } f;
    fake_track t = sample_track();
    test_hook h;
    // Only values taken from the track are changed: "by" and "text" are literals and stay lower
    // case. No hook is passed here, so %hooked% is just a missing field.
    EXPECT_EQ(run("%artist% by $meta(genre) - %hooked% - text", t, nullptr, &f), "ABBA by POP, EUROPOP - ? - text");
    // Text written by the hook bypasses the filter and keeps its lower case.
    EXPECT_EQ(run("%title% %hooked%", t, &h, &f), "WATERLOO from hook");
}

TEST(TitleFormat, MalformedPatternsAreRejected) {
    // Covers unclosed and surplus delimiters, pairs closed in the wrong order, an empty field
    // name, and a $ without a name directly followed by its parenthesis. In the last entry the
    // open quote swallows the closing parenthesis.
    const char* bad[] = {
        "'unclosed", "%artist", "100%", "%%", "[%artist%", "%artist%]", "[a]]", "$if(a,b", "$if(a,b))", "a)",
        "(a", "$", "$ (x)", "$if", "$if (a)", "$if x", "$$", "$-(a)", "[$if(a,])", "$if(a,[b)]", "(a]", "$if('a,b)",
    };
    for (const char* p : bad) EXPECT_EQ(tf::compile(p), nullptr) << p;
    EXPECT_EQ(tf::compile(nullptr), nullptr);
}

TEST(TitleFormat, NestingIsBounded) {
    fake_track t = sample_track();
    test_hook h;
    // Makes the hook evaluate parameters from within its own callback at each level, so the
    // deepest allowed pattern is also tried with the hook's frames on the stack.
    h.read_all_params = true;
    auto nested = [](size_t depth, const char* open, const char* middle, const char* close) {
        std::string s;
        for (size_t i = 0; i < depth; ++i) s += open;
        s += middle;
        for (size_t i = 0; i < depth; ++i) s += close;
        return s;
    };
    const size_t max = tf::max_nesting;
    std::string calls = nested(max, "$if2(", "%title%", ",x)");
    ASSERT_NE(tf::compile(calls.c_str()), nullptr);
    EXPECT_EQ(run(calls.c_str(), t, &h), "Waterloo");
    std::string brackets = nested(max, "[", "%artist%", "]");
    EXPECT_EQ(run(brackets.c_str(), t), "Abba");
    std::string parens = nested(max, "(", "x", ")");
    // Plain parentheses are literal text and print unchanged, but they use up nesting levels like
    // calls and brackets do.
    EXPECT_EQ(run(parens.c_str(), t), parens);

    EXPECT_EQ(tf::compile(nested(max + 1, "$if2(", "%title%", ",x)").c_str()), nullptr);
    EXPECT_EQ(tf::compile(nested(max + 1, "[", "a", "]").c_str()), nullptr);
    // Mixed kinds share one depth count: max / 2 + 1 pairs of "[(" open more than max levels,
    // although neither kind exceeds the limit alone.
    EXPECT_EQ(tf::compile(nested(max / 2 + 1, "[(", "a", ")]").c_str()), nullptr);
    // Far beyond the limit, so the compiler has to give up early rather than recurse through the
    // whole input.
    EXPECT_EQ(tf::compile(nested(100000, "[", "a", "]").c_str()), nullptr);
}

TEST(TitleFormat, LongPatternsAndGeneratedText) {
    fake_track t = sample_track();
    std::string literal(200000, 'x');
    EXPECT_EQ(run(literal.c_str(), t), literal);
    std::string fields;
    for (int i = 0; i < 20000; ++i) fields += "%date%";
    // Each of the 20000 fields prints the four characters of "1974", hence 80000.
    EXPECT_EQ(run(fields.c_str(), t).size(), 80000u);

    // Generated text stops at the budget instead of exhausting memory.
    EXPECT_EQ(run("$repeat(ab,999999999999)", t).size(), tf::generated_text_budget);
    // Nested repeats and a separate $pad in one pattern must together stay within a single budget,
    // not one budget for each call.
    EXPECT_LE(run("$repeat($repeat($repeat(abc,100000),100000),100000)$pad(x,99999999999)", t).size(),
              tf::generated_text_budget + 1);
    std::string grow = "aaaa";
    // Each round turns every a into eight. Starting from four, ten unlimited rounds would reach 4
    // * 8^10, about 4.3 billion characters.
    for (int i = 0; i < 10; ++i) grow = "$replace(" + grow + ",a,aaaaaaaa)";
    EXPECT_LE(run(grow.c_str(), t).size(), tf::generated_text_budget + grow.size());
}

TEST(TitleFormat, ProgramIsSharedAcrossThreads) {
    auto p = tf::compile("[%artist% - ]$upper(%title%)$num($len(%album%),3)");
    ASSERT_NE(p, nullptr);
    std::vector<std::thread> threads;
    // One slot per thread, allocated before the threads start, so each writes only its own element
    // and the vector never moves.
    std::vector<int> wrong(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            // Each thread needs its own track because get_field changes field_calls; only the
            // compiled program is shared.
            fake_track t = sample_track();
            for (int i = 0; i < 2000; ++i)
                if (tf::evaluate(*p, t, nullptr, nullptr) != "Abba - WATERLOO008") ++wrong[k];
        });
    // Joining comes before the read of wrong and before the program and the vectors go out of
    // scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The patterns the components ship as defaults or use in menus and displays.
TEST(TitleFormat, ComponentPatternsOnSampleTracks) {
    struct row {
        const char* pattern;
        const char* tagged;
        const char* untagged;
    };
    // Each pattern runs on a tagged and an untagged track. A bare missing field prints "?", so
    // patterns whose result should be empty use brackets or $if2 with an empty fallback. Quoted
    // percent signs print literally, as in "No %artist%". In the fallback text the raw line breaks
    // are ignored as layout, and only $crlf() produces the breaks expected in the result.
    const row rows[] = {
        // file name of saved lyrics
        {"$if(%artist%,%artist% -)$if2(%title%,%_filename%)", "Abba -Waterloo", "track07"},
        // tags read for lyrics
        {"%LYRICS%", "?", "?"},
        {"%UNSYNCED LYRICS%", "My, my", "?"},
        // search patterns
        {"$if(%artist%,%artist%'-')$if2(%title%,%_filename%)", "Abba-Waterloo", "track07"},
        {"$if(%artist%,%artist%' - ')$if2(%title%,%_filename%)", "Abba - Waterloo", "track07"},
        {"$if2(%title%,%_filename%)", "Waterloo", "track07"},
        {"$if(%artist%,%artist%'-')$if(%album%,%album%'-')$if2(%title%,%_filename%)", "Abba-Waterloo-Waterloo",
         "track07"},
        // search filters
        {"$if(%artist%,,$if($meta(title),,No '%'artist'%' and '%'title'%'))", "", "No %artist% and %title%"},
        // query of the online search
        {"$if2(%artist%,)", "Abba", ""},
        {"$if2(%title%,%filename%)", "Waterloo", "track07"},
        {"%album%", "Waterloo", "?"},
        // the search path and the user folder, empty by default
        {"", "", ""},
        // fallback text
        {"$char(1)CArtist: %artist% $crlf()\r\n$char(1)CTitle: %title% $crlf()\r\n$char(1)CAlbum: %album% $crlf()",
         "\x01" "CArtist: Abba \r\n\x01" "CTitle: Waterloo \r\n\x01" "CAlbum: Waterloo \r\n",
         "\x01" "CArtist: ? \r\n\x01" "CTitle: ? \r\n\x01" "CAlbum: ? \r\n"},
        // radio context menu
        {"[%artist%]", "Abba", ""},
        {"[%genre%]", "Pop, Europop", ""},
        {"[%date%]", "1974", ""},
        {"%path%", "C:\\Music\\Abba\\01 Waterloo.mp3", "C:\\Music\\track07.wav"},
    };
    fake_track tagged = sample_track();
    fake_track untagged = untagged_track();
    for (const row& r : rows) {
        EXPECT_EQ(run(r.pattern, tagged), r.tagged) << r.pattern;
        EXPECT_EQ(run(r.pattern, untagged), r.untagged) << r.pattern;
    }
}

TEST(TitleFormat, DisplayFieldsAndFallbackHook) {
    // The lyric fields come from the player's field source; a missing one is false like any field.
    fake_track t = sample_track();
    t.fields["lyric_exists"] = "1";
    // Present but empty, which still counts as true, so the angle brackets in the pattern below
    // are printed around nothing.
    t.fields["lyric_currentline"] = "";
    const char* pattern = "$if(%lyric_exists%,lyric,none) $if(%lyric_issynced%,synced,plain) [<%lyric_currentline%>]";
    EXPECT_EQ(run(pattern, t), "lyric plain <>");
    // Adding the field is enough to switch the second $if from "plain" to "synced"; its value
    // plays no part.
    t.fields["lyric_issynced"] = "1";
    EXPECT_EQ(run(pattern, t), "lyric synced <>");

    // The fallback display adds $replace_accent through its hook.
    test_hook h;
    t.meta["artist"] = {"Beyonc\xC3\xA9"};
    EXPECT_EQ(run("$char(1)C$replace_accent($meta(artist))$crlf()", t, &h), "\x01" "CBeyonce\r\n");
}

}  // namespace
