// Template syntax: actions, trimming, literals, pipelines, variables, control
// structures, truth and missing keys.

#include <gtest/gtest.h>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

using test::Render;


// Each row is parsed and executed as its own set, so definitions and variables do not carry over.
// A failure comes back as text starting with "error: " and shows up as a mismatch.
void check(const std::vector<test::Case>& cases) { test::Check(cases, test::Sample()); }

// A trim marker removes all white space on its side, line breaks included, which is why "  \n b"
// shrinks to "b".
TEST(Syntax, TextFieldsAndTrimming) {
  check({
      {"plain text, no actions", "plain text, no actions"},
      {"{{.Name}}", "Ann"},
      {"{{ .Name }}", "Ann"},
      {"a  {{- .Name -}}  \n b", "aAnnb"},
      {"{{.Nested.Inner.X}}", "deep"},
      {"{{$.Name}}/{{$.Nested.Inner.X}}", "Ann/deep"},
      {"a{{/* a comment */}}b", "ab"},
      {"a {{- /* trimmed comment */ -}} b", "ab"},
      {"{{.N}}\n{{- .N}}", "33"},
      {"{{3 -}}\n\t x", "3x"},
      {"{{-3}}", "-3"},  // a number, not a trim marker
  });
}

// A leading zero means octal, so 017 is 8 + 7 = 15, and \x41 and \101 are both 65, the letter A.
// Character literals print their code point. The plus in the exponent comes out as &#43; because
// results are escaped for HTML text.
TEST(Syntax, Literals) {
  check({
      {"{{\"a\\u00e9\\x41\\101\"}}", "aéAA"},
      {"{{`raw \\n`}}", "raw \\n"},
      {"{{1_000}} {{0x1F}} {{0o17}} {{017}} {{0b101}} {{-7}} {{+4}}", "1000 31 15 15 5 -7 4"},
      {"{{1.5e3}} {{0.25}} {{.5}} {{1e-7}} {{123456789.0}}", "1500 0.25 0.5 1e-07 1.23456789e&#43;08"},
      {"{{'a'}} {{'\\n'}} {{'é'}}", "97 10 233"},
      {"{{true}} {{false}}", "true false"},
  });
}

// The piped value becomes the last argument: "x" piped into printf with "y" calls it with "y",
// then "x", and gives "yx".
TEST(Syntax, PipelinesAndParentheses) {
  check({
      {"{{.N | printf \"%d!\"}}", "3!"},
      {"{{\"x\" | printf \"%s%s\" \"y\"}}", "yx"},
      {"{{.L | len | printf \"%d items\"}}", "3 items"},
      {"{{(len .L)}}", "3"},
      {"{{printf \"%d-%d\" (len .L) .N}}", "3-3"},
      {"{{(.Nested).Inner.X}}", "deep"},
      {"{{(index .Nested \"Inner\").X}}", "deep"},
  });
}

// Plain = changes the outer variable, so the value 2 outlives the if; := inside the if declares a
// new one, so the output is 2, then the outer 1. A range with one variable binds the element, not
// the index.
TEST(Syntax, Variables) {
  check({
      {"{{$x := .N}}{{$x}}{{$x = 5}}{{$x}}", "35"},
      {"{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "2"},
      {"{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}", "21"},
      {"{{with $v := .Name}}{{$v}}{{.}}{{end}}", "AnnAnn"},
      {"{{range $i, $e := .L}}{{$i}}{{$e}}{{end}}", "011223"},
      {"{{range $e := .L}}{{$e}}{{end}}", "123"},
      {"{{range $i, $e := .L}}{{$d := $e}}{{$i}}{{$e}}{{$d}}{{end}}", "011122233"},  // a pass's own variables end with it
      {"{{with .Nested}}{{$.Name}}{{end}}", "Ann"},
  });
}

// An else with is evaluated with the outer dot, since the failed with never moved it. Looking up a
// field on a missing value gives another missing value, not an error, and both print as nothing.
TEST(Syntax, IfWithAndTruth) {
  check({
      {"{{if .Z}}a{{else if .E}}b{{else if .T}}c{{else}}d{{end}}", "c"},
      {"{{if .Z}}a{{else}}d{{end}}", "d"},
      {"{{with .E}}x{{else}}empty{{end}}", "empty"},
      {"{{with .Name}}{{.}}{{end}}", "Ann"},
      {"{{with .Z}}zero{{else with .Name}}{{.}}{{end}}", "Ann"},
      // false, 0, "", nil, no value and empty lists and maps are false
      {"{{if .Empty}}1{{end}}{{if .NoKeys}}2{{end}}{{if .Nil}}3{{end}}{{if .Missing}}4{{end}}{{if .E}}5{{end}}", ""},
      {"{{if .L}}1{{end}}{{if .M}}2{{end}}{{if .F}}3{{end}}{{if .Name}}4{{end}}{{if .T}}5{{end}}", "12345"},
      {"[{{.Missing}}][{{.Missing.Deeper}}][{{.Nil}}]", "[][][]"},
  });
}

// In the break row, 1 is printed, 2 skips its pass and 3 ends the loop. In the nested row, the
// elements 1, 2 and 3 count as 0, then 01, then 012. The comma row relies on index 0 being false.
TEST(Syntax, Range) {
  check({
      {"{{range .L}}[{{.}}]{{end}}", "[1][2][3]"},
      {"{{range $k, $v := .M}}{{$k}}={{$v}};{{end}}", "a=1;b=2;"},  // maps in key order
      {"{{range .Empty}}x{{else}}none{{end}}", "none"},
      {"{{range .Missing}}x{{else}}none{{end}}", "none"},
      {"{{range .L}}{{if eq . 2}}{{continue}}{{end}}{{if eq . 3}}{{break}}{{end}}{{.}}{{end}}", "1"},
      {"{{range .L}}{{range .}}{{.}}{{end}}{{end}}", "001012"},  // ranging over an int counts up to it
      {"{{range $i, $e := .L}}{{if $i}},{{end}}{{$e}}{{end}}", "1,2,3"},
  });
}

// A call without an argument gets no data, so its dot prints nothing between the brackets. The
// outer template may call inner before its definition, because names are resolved when the set
// runs.
TEST(Syntax, DefineTemplateAndBlock) {
  check({
      {"{{define \"t\"}}[{{.}}]{{end}}{{template \"t\" .N}}{{template \"t\"}}", "[3][]"},
      {"{{block \"b\" .Name}}({{.}}){{end}}", "(Ann)"},
      {"{{define \"outer\"}}[{{template \"inner\" .}}]{{end}}{{define \"inner\"}}{{.Name}}{{end}}"
       "{{template \"outer\" .}}",
       "[Ann]"},
      // a template sees its own dot and $, never the caller's variables
      {"{{define \"t\"}}{{$.N}}{{end}}{{$x := 1}}{{template \"t\" .}}", "3"},
  });
}

}  // namespace
}  // namespace vrn::platform::tmpl
