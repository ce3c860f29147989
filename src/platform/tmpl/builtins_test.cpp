// The built-in functions and template functions registered from C++.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

using test::Render;


// Tests of the built-in template functions and of C++ functions registered through a FuncMap. Each
// case pairs a template source with the text it must render, and check runs a list of them against
// the shared sample data with the two functions made here. An expected text that begins with
// "error: " spells out the whole failure message, position included. Of the two functions, fail
// throws a plain std::runtime_error, and join puts a comma after each argument, the last one too.
FuncMap funcs() {
  return {
      {"fail", [](Args) -> Value { throw std::runtime_error("boom"); }},
      {"join", [](Args a) {
         std::string s;
         for (const auto& v : a) s += std::string(v.AsString()) + ",";
         return Value(s);
       }},
  };
}

void check(const std::vector<test::Case>& cases) { test::Check(cases, test::Sample(), funcs()); }

// The call to fail shows that evaluation stops: were it reached, the case would give an error and
// not 0 or x. When no argument decides, the last one is the result, hence 2 and the empty text.
TEST(Builtins, AndOrShortCircuitAndGiveTheDecidingValue) {
  check({
      {"{{and 1 0 (fail)}}", "0"},
      {"{{and 1 2}}", "2"},
      {"{{or 0 \"\" \"x\" (fail)}}", "x"},
      {"[{{or 0 \"\"}}]", "[]"},
      {"{{.N | and 1}}", "3"},
      {"{{not .E}} {{not .Name}}", "true false"},
  });
}

// With several operands eq asks whether the first equals any other, so 3 against 1 2 3 is true.
// Comparing with nil gives a plain false, while an int against a string is an error.
TEST(Builtins, Comparisons) {
  check({
      {"{{eq .N 1 2 3}} {{eq .N 1 2}} {{eq .Name \"Ann\"}} {{ne .Name \"Bob\"}}", "true false true true"},
      {"{{lt 1 2}} {{le 2 2}} {{gt \"b\" \"a\"}} {{ge 1.5 2.5}} {{lt 2 1}}", "true true true false false"},
      {"{{eq .Missing nil}} {{eq .Name nil}}", "true false"},
      {"{{eq 1 \"1\"}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <eq 1 \"1\">: incompatible types for comparison"},
      {"{{lt true false}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <lt true false>: invalid type for comparison"},
      {"{{eq .L .L}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <eq .L .L>: non-comparable type list"},
  });
}

// A missing map key renders as nothing, but a list index past the end fails. Slice ends are
// exclusive: 0 2 of Ann is An.
TEST(Builtins, LenIndexSlice) {
  check({
      {"{{len .L}} {{len .M}} {{len .Name}}", "3 2 3"},
      {"{{index .L 1}} {{index .M \"b\"}} {{index .Nested \"Inner\" \"X\"}} [{{index .M \"zz\"}}]", "2 2 deep []"},
      {"{{slice .L 1}} {{slice .L 1 2}} {{slice .Name 0 2}} {{slice .Name}}", "[2 3] [2] An Ann"},
      {"{{index .L 5}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <index .L 5>: index out of range: 5"},
      {"{{len 3}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <len 3>: len of type int"},
      {"{{slice .Name 2 1}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <slice .Name 2 1>: invalid slice index: 2 > 1"},
  });
}

// Results pass through HTML escaping, so a plus sign is expected as &#43;. A verb that does not
// fit its argument is reported inside the output and does not stop the rendering.
TEST(Builtins, PrintFamily) {
  check({
      {"{{print 1 2 \"a\" \"b\" 3}}", "1 2ab3"},  // blanks only between two non-texts
      {"{{println 1 \"a\"}}", "1 a\n"},
      {"{{printf \"%v|%5.1f|%x|%X|%o|%b|%c|%U|%t|%T|%%\" 42 3.14159 255 255 8 5 65 233 true .L}}",
       "42|  3.1|ff|FF|10|101|A|U&#43;00E9|true|list|%"},
      {"{{printf \"%05d|%-4s|%4s|%+d|%.2s|%e\" 42 \"ab\" \"ab\" 7 \"xyz\" 1234.5}}", "00042|ab  |  ab|&#43;7|xy|1.234500e&#43;03"},
      {"{{printf \"%q\" \"a\\\"b\"}}", "&#34;a\\&#34;b&#34;"},
      {"{{printf \"%v %v %v\" .M .L .Missing}}", "map[a:1 b:2] [1 2 3] &lt;nil&gt;"},
      {"{{printf \"%d\" \"x\"}} {{printf \"%d\"}} {{printf \"a\" 1}}", "%!d(string=x) %!d(MISSING) a%!(EXTRA int=1)"},
  });
}

TEST(Builtins, EscapingFunctionsAndCall) {
  check({
      {"{{html \"<a href='x'>\"}}", "&lt;a href=&#39;x&#39;&gt;"},  // escaped once, not twice
      {"{{\"<b>\" | html}}", "&lt;b&gt;"},
      {"{{urlquery \"a b&c/d\"}}", "a&#43;b%26c%2Fd"},
      {"{{js \"it's <b>\"}}", "it\\u0027s \\u003cb\\u003e"},
      {"{{call .Add 2 3}}", "5"},
      {"{{call .Name}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <call .Name>: non-function of type string"},
  });
}

// Positions count from 1: in the second line two blanks, the braces, printf, its format and the
// parenthesis put fail at column 18.
TEST(Builtins, RegisteredFunctions) {
  check({
      {"{{join \"a\" \"b\"}}", "a,b,"},
      {"{{\"b\" | join \"a\"}}", "a,b,"},  // the piped value comes last
      {"{{fail}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <fail>: error calling fail: boom"},
      {"x\n  {{printf \"%s\" (fail)}}",
       "error: template: page.tmpl:2:18: executing \"page.tmpl\" at <fail>: error calling fail: boom"},
      {"{{nope 1}}", "error: template: page.tmpl:1:3: function \"nope\" not defined"},
  });
}

TEST(Builtins, WrongArgumentCounts) {
  check({
      {"{{not 1 2}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <not 1 2>: wrong number of args for not: want 1 got 2"},
      {"{{eq 1}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <eq 1>: missing argument for comparison"},
      {"{{printf 3}}", "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <printf 3>: wrong type for value; expected string; got int"},
  });
}

}  // namespace
}  // namespace vrn::platform::tmpl
