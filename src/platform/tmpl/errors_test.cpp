// Parse errors name the file, line and column and what was expected;
// execution errors name the template, line, column and failing action.

#include <gtest/gtest.h>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

using test::Render;

using test::Case;

// Columns count from 1. The text "{{if .T}}x" has ten characters, so the missing {{end}} is
// noticed at column 11. A duplicate definition is placed at its body: the second {{define "a"}}
// ends at column 36, hence 37. The {{else}} part of a range lies outside its loop, which is why
// {{continue}} is refused there.
TEST(Errors, ParseErrorsSayWhereAndWhat) {
  for (const auto& [text, want] : std::vector<Case>{
           {"ab\n {{.Name", "page.tmpl:2:9: unclosed action"},
           {"{{if .T}}x", "page.tmpl:1:11: unexpected EOF"},
           {"x{{end}}", "page.tmpl:1:4: unexpected {{end}}"},
           {"{{else}}", "page.tmpl:1:3: unexpected {{else}}"},
           {"{{if}}{{end}}", "page.tmpl:1:5: missing value for if"},
           {"{{| .A}}", "page.tmpl:1:3: unexpected \"|\" in command"},
           {"{{.A | 3}}", "page.tmpl:1:8: non executable command in pipeline stage 2"},
           {"{{nope 1}}", "page.tmpl:1:3: function \"nope\" not defined"},
           {"{{$x}}", "page.tmpl:1:3: undefined variable \"$x\""},
           {"{{with $x := 1}}{{end}}{{$x}}", "page.tmpl:1:26: undefined variable \"$x\""},
           {"{{$y = 1}}", "page.tmpl:1:3: undefined variable \"$y\""},
           {"{{\"open}}", "page.tmpl:1:3: unterminated quoted string"},
           {"{{`open}}", "page.tmpl:1:3: unterminated raw quoted string"},
           {"{{break}}", "page.tmpl:1:3: {{break}} outside {{range}}"},
           {"{{range .L}}{{else}}{{continue}}{{end}}", "page.tmpl:1:23: {{continue}} outside {{range}}"},
           {"{{/* open", "page.tmpl:1:1: unclosed comment"},
           {"{{/* c */ x}}", "page.tmpl:1:1: comment ends before closing delimiter"},
           {"{{3x}}", "page.tmpl:1:3: bad number syntax: \"3x\""},
           {"{{(1}}", "page.tmpl:1:5: unclosed left paren"},
           {"{{1)}}", "page.tmpl:1:4: unexpected right paren"},
           {"{{.A#}}", "page.tmpl:1:5: bad character \"#\""},
           {"{{range $a, $b, $c := .L}}{{end}}", "page.tmpl:1:13: too many declarations in range"},
           {"{{template .Name}}", "page.tmpl:1:12: unexpected \".Name\" in template clause"},
           {"{{define \"a\"}}x{{end}}{{define \"a\"}}y{{end}}",
            "page.tmpl:1:37: template: multiple definition of template \"a\""},
           {"{{if 1}}{{else}}{{else}}{{end}}", "page.tmpl:1:19: expected end; found {{else}}"},
           {"{{\"a\".B}}", "page.tmpl:1:3: unexpected . after term \"\\\"a\\\".B\""},
       }) {
    SCOPED_TRACE(text);
    // A failed Render is compared as text, "error: " followed by the message, so the rows leave
    // out the prefix they share.
    EXPECT_EQ(Render(text), "error: template: " + want);
  }
}

struct Person {
  std::string Name;
};

}  // namespace

// The specialization has to stand in the namespace of the template it specializes, so the unnamed
// namespace is closed before it and opened again after it.
template <>
const RecordType& RecordTypeOf<Person>() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. Name is the one registered field, which makes .Ann.Nope unknown in the test below.
  static const RecordType type =
      RecordType::Of<Person>("Person").Field("Name", [](const Person& p) { return Value::Ref(p.Name); });
  return type;
}

namespace {

TEST(Errors, ExecutionErrorsNameTemplateLineAndAction) {
  const Person ann{"Ann"};
  // Nil and NoOne differ in what the message can say: an empty Value has no type, so the error
  // reads nil.Name, while a null Person still has its record type and reads Person.Name.
  const Value data(Map{
      {"Nil", Value()},
      {"NoOne", Value::Record<Person>(nullptr)},
      {"Ann", Value::Record(ann)},
      {"X", Value(1)},
  });
  // The first range row fails while .X.Y is evaluated, at column 9. {{range .Ann}} gets its value
  // and then cannot iterate, so column 3 names the range itself and there is no "at" part. The
  // endless recursion is reported at column 20, the call inside "loop", not at the call in the
  // page.
  for (const auto& [text, want] : std::vector<Case>{
           {"line one\n{{.Nil.Name}}", "page.tmpl:2:3: executing \"page.tmpl\" at <.Nil.Name>: nil pointer evaluating nil.Name"},
           {"{{.NoOne.Name}}", "page.tmpl:1:3: executing \"page.tmpl\" at <.NoOne.Name>: nil pointer evaluating Person.Name"},
           {"{{.Ann.Nope}}", "page.tmpl:1:3: executing \"page.tmpl\" at <.Ann.Nope>: can't evaluate field Nope in type Person"},
           {"{{.Ann.Name 1}}", "page.tmpl:1:3: executing \"page.tmpl\" at <.Ann.Name 1>: Name is not a method but has arguments"},
           {"{{.X 2}}", "page.tmpl:1:3: executing \"page.tmpl\" at <.X 2>: X is not a method but has arguments"},
           {"{{\"s\" 2}}", "page.tmpl:1:3: executing \"page.tmpl\" at <\"s\" 2>: can't give argument to non-function \"s\""},
           {"{{range .X.Y}}{{end}}", "page.tmpl:1:9: executing \"page.tmpl\" at <.X.Y>: can't evaluate field Y in type int"},
           {"{{range .Ann}}{{end}}", "page.tmpl:1:3: executing \"page.tmpl\": range can't iterate over {Ann} of type Person"},
           {"{{define \"inner\"}}\n  {{.X.Y}}{{end}}{{template \"inner\" .}}",
            "page.tmpl:2:5: executing \"inner\" at <.X.Y>: can't evaluate field Y in type int"},
           {"{{define \"loop\"}}{{template \"loop\" .}}{{end}}{{template \"loop\" .}}",
            "page.tmpl:1:20: executing \"loop\": exceeded maximum template depth (1000)"},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Render(text, data), "error: template: " + want);
  }
}

TEST(Errors, BoundsOnHostileTemplatesAndArguments) {
  const std::string at = "page.tmpl:1:3: executing \"page.tmpl\" at <printf ";
  // Puts n openings before n closings: deep("(", ")", 3) gives "((()))".
  const auto deep = [](const std::string& open, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // Of 3000 nested {{if 1}} the first 200 are accepted and take 8 characters each, so the next is
  // refused at column 200 * 8 + 3 = 1603, just past its braces. Parentheses inside one action give
  // 2 + 200 + 1 = 203. A negative precision taken from an argument is limited by its size too, as
  // -20000 shows.
  for (const auto& [text, want] : std::vector<Case>{
           {"{{printf \"%99999999999d\" 1}}", at + "\"%99999999999d\" 1>: printf width or precision over 10000"},
           {"{{printf \"%.999999999d\" 1}}", at + "\"%.999999999d\" 1>: printf width or precision over 10000"},
           {"{{printf \"%*d\" 10001 1}}", at + "\"%*d\" 10001 1>: printf width or precision over 10000"},
           {"{{printf \"%.*s\" -20000 \"x\"}}", at + "\"%.*s\" -20000 \"x\">: printf width or precision over 10000"},
           {"x\n" + deep("{{if 1}}", "{{end}}", 3000), "page.tmpl:2:1603: nested deeper than 200 levels"},
           {"x\n" + deep("{{with 1}}", "{{end}}", 201), "page.tmpl:2:2003: nested deeper than 200 levels"},
           {"x\n{{" + deep("(", ")", 3000) + "}}", "page.tmpl:2:203: nested deeper than 200 levels"},
           {"x\n" + deep("{{block \"b\" 1}}", "{{end}}", 3000), "page.tmpl:2:3003: nested deeper than 200 levels"},
       }) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(Render(text), "error: template: " + want);
  }
  // Values exactly at the limits still work: a width of 10000 pads "1" with 9999 blanks, and 200
  // nested levels parse.
  EXPECT_EQ(Render("{{printf \"%10000d|%.3s\" 1 \"abcd\"}}"), std::string(9999, ' ') + "1|abc");
  EXPECT_EQ(Render(deep("{{if 1}}", "{{end}}", 200) + "ok"), "ok");
}

}  // namespace
}  // namespace vrn::platform::tmpl
