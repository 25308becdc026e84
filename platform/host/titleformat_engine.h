// The stand-in player's title-formatting language: a pattern is compiled once into a program and evaluated
// for a track as often as needed (displays evaluate on every repaint).
//
// Language
// - Literal text is written as it stands; line breaks in a pattern are layout only and are not written
//   ($crlf() writes one).
// - %name% writes a field of the track; names ignore case (A-Z) and may contain spaces (%UNSYNCED LYRICS%).
//   A missing field writes "?".
// - '...' writes its contents literally ('%' writes %, '' writes one quote).
// - [...] writes its contents only when they are true; otherwise it writes nothing.
// - $name(arg,arg,...) calls a function; arguments are evaluated only when the function uses them. Commas
//   inside quotes, brackets, nested calls or parentheses do not split arguments.
// - A plain (...) outside a call is literal text with its parentheses; it must be balanced.
//
// Every expression has a text and a truth value: literal text is false, a field that exists is true (even
// when empty), a sequence is true when any part is true and a function gives its own truth.
//
// Functions (truth in brackets; "of s" = the truth of that argument):
//   $if(c,then[,else]) $if2(a,else) $if3(a1,...,aN,else) $ifequal(n1,n2,then,else) $ifgreater(n1,n2,then,else)
//   $iflonger(s,n,then,else)                            [of the branch taken]
//   $meta(name[,index]) all values joined ", " without index; $meta_num(name)   [a value exists]
//   $char(n) $crlf() $tab([n])                          [false]
//   $replace(s,a1,b1,...) $left(s,n) $cut(s,n) $right(s,n) $substr(s,from,to) $len(s) $upper(s) $lower(s)
//   $caps(s) $caps2(s) $trim(s) $pad(s,n[,c]) $pad_right(s,n[,c]) $repeat(s,n)       [of s]
//   $directory(path[,n]) $directory_path(path) $filename(path) $ext(path)             [of path]
//   $num(n,len) $add $sub $mul $div $mod $min $max (two or more operands)  [any operand true]
//   $and $or $xor $not $strcmp(a,b) $stricmp(a,b) $greater(a,b) $longer(a,b)  [the result; no text]
// Numbers are the leading integer of a text ("12a" is 12, "x" is 0). Division or remainder by zero gives
// the first operand. Lengths count characters, not bytes.
// A function that neither the hook nor the list above knows writes "[UNKNOWN FUNCTION]"; a known one with
// the wrong number of arguments writes "[INVALID $NAME SYNTAX]"; both are false, so [...] hides them.
//
// Hook and filter
// - The hook, when given, is asked first for every field and every function. Its function parameters are
//   the arguments' texts, each evaluated on first request. When it answers true, what it wrote is the
//   result and its found flag the truth; when it answers false, anything it wrote is dropped.
// - The text filter, when given, is applied to the values of fields and $meta.
//
// Limits: nesting deeper than max_nesting is rejected at compile time; functions that generate text
// ($repeat, $pad, $num, $tab, $replace) stop growing after generated_text_budget bytes per evaluation.
// Exceptions from the field source or the hook pass through evaluate.
#pragma once
#include "fb/services.h"
#include <memory>

namespace tf {

constexpr size_t max_nesting = 1000;
constexpr size_t generated_text_budget = size_t(16) << 20;

struct program;  // compiled pattern; immutable, may be shared between threads

// nullptr when the pattern is malformed: unbalanced quotes, brackets, parentheses or %, an empty field
// name, a '$' not followed by a name and '(', nesting beyond max_nesting, or no pattern at all.
std::shared_ptr<const program> compile(const char* utf8_pattern);

class field_source {
public:
    virtual ~field_source() = default;
    // Names arrive with A-Z folded to lower case. false = missing.
    virtual bool get_field(const char* name, size_t len, string8& out) = 0;            // %name%
    virtual bool get_meta(const char* name, size_t len, size_t index, string8& out) = 0; // $meta(name,index)
};

string8 evaluate(const program& p, field_source& src, titleformat_hook* hook, titleformat_text_filter* filter);

}  // namespace tf
