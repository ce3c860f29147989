// Template sets: parsing files into sets, adding with the replace rule,
// cloning, lookup, the refusals after execution, and sharing across threads.

#include "platform/tmpl/set.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testutil/testutil.h"

namespace vrn::platform::tmpl {
namespace {

std::string run(const Set& s, std::string_view name, const Value& data = Value()) {
  std::string out;
  s.Execute(name, data, out);
  return out;
}

TEST(Set, AFileHoldsItsTopLevelTemplateAndItsDefinitions) {
  const Set s = Set::Parse("templates/modal/error.tmpl",
                           "{{define \"title\"}}T{{end}}<h1>{{template \"title\"}}</h1>{{block \"content\" .}}C{{end}}");
  EXPECT_EQ(s.Name(), "error.tmpl");
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"content", "error.tmpl", "title"}));
  EXPECT_EQ(run(s, "error.tmpl"), "<h1>T</h1>C");
  EXPECT_EQ(s.DebugString(), "{name: \"error.tmpl\", templates: [\"content\", \"error.tmpl\", \"title\"]}");
}

TEST(Set, AnEmptyDefinitionInOneFileGivesWayToAFullOne) {
  const Set s = Set::Parse("a.tmpl", "{{define \"x\"}} {{/* later */}} {{end}}{{define \"x\"}}full{{end}}"
                                     "{{define \"y\"}}kept{{end}}{{define \"y\"}}  {{end}}");
  EXPECT_EQ(run(s, "x"), "full");
  EXPECT_EQ(run(s, "y"), "kept");
}

TEST(Set, AddReplacesUnlessTheIncomingTemplateIsEmpty) {
  struct Case {
    std::string present, incoming, want;
  };
  for (const auto& [present, incoming, want] : std::vector<Case>{
           {"old", "new", "new"},
           {"old", " \n{{/* nothing */}} ", "old"},
           {"  ", "new", "new"},
           {"", "{{.}}", "data"},
       }) {
    SCOPED_TRACE(present + " <- " + incoming);
    Set s = Set::Parse("base.tmpl", "{{define \"t\"}}" + present + "{{end}}");
    s.Add(Set::Parse("more.tmpl", "{{define \"t\"}}" + incoming + "{{end}}"));
    EXPECT_EQ(run(s, "t", Value("data")), want);
  }
}

TEST(Set, LaterAddsWinAndCallsResolveAtExecution) {
  Set s = Set::Parse("page.tmpl", "[{{template \"body\" .}}]");
  s.Add(Set::Parse("one.tmpl", "{{define \"body\"}}one{{end}}"));
  s.Add(Set::Parse("two.tmpl", "{{define \"body\"}}two {{.}}{{end}}"));
  EXPECT_EQ(run(s, "page.tmpl", Value(2)), "[two 2]");
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"body", "one.tmpl", "page.tmpl", "two.tmpl"}));
}

TEST(Set, CloneSharesTemplatesButNotTheNameSpace) {
  Set base = Set::Parse("page.tmpl", "[{{template \"body\"}}]{{define \"body\"}}base{{end}}");
  Set copy = base.Clone();
  copy.Add(Set::Parse("over.tmpl", "{{define \"body\"}}copy{{end}}"));
  EXPECT_EQ(run(copy, "page.tmpl"), "[copy]");
  EXPECT_EQ(run(base, "page.tmpl"), "[base]");
  // Copies of a handle share one name space.
  Set alias = copy;
  EXPECT_TRUE(alias.Executed());
}

TEST(Set, LookupGivesATemplateOfTheSameSet) {
  const Set s = Set::Parse("page.tmpl", "{{define \"header\"}}<h1>{{template \"title\" .}}</h1>{{end}}"
                                        "{{define \"title\"}}{{.}}{{end}}");
  const auto header = s.Lookup("header");
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->Name(), "header");
  std::string out;
  header->Execute(Value("Hi & bye"), out);
  EXPECT_EQ(out, "<h1>Hi &amp; bye</h1>");
  EXPECT_TRUE(header->Owner().Executed());
  EXPECT_FALSE(s.Lookup("footer").has_value());
}

TEST(Set, AnExecutedSetTakesNoMoreTemplatesNorFunctionsAndCannotBeCloned) {
  Set s = Set::Parse("page.tmpl", "x");
  Set before = s.Clone();
  run(s, "page.tmpl");
  EXPECT_THROW(s.Add(Set::Parse("more.tmpl", "y")), Error);
  EXPECT_THROW(s.Funcs({{"f", [](Args) { return Value(); }}}), Error);
  EXPECT_THROW(s.Clone(), Error);
  try {
    s.Clone();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "template: cannot Clone \"page.tmpl\" after it has executed");
  }
  before.Add(Set::Parse("more.tmpl", "y"));  // a clone made earlier is its own set
  EXPECT_EQ(run(before, "more.tmpl"), "y");
  EXPECT_EQ(run(s, "page.tmpl"), "x");  // and the executed set still runs
}

TEST(Set, FailedExecutionWritesNothing) {
  const Set s = Set::Parse("page.tmpl", "<p>{{.A}}</p>{{.B.C}}<p>never</p>");
  std::string out = "kept|";
  EXPECT_THROW(s.Execute("page.tmpl", Value(Map{{"A", Value("a")}, {"B", Value(1)}}), out), ExecError);
  EXPECT_EQ(out, "kept|");
  try {
    s.Execute("nope", Value(), out);
    FAIL() << "executed a missing template";
  } catch (const ExecError& e) {
    EXPECT_STREQ(e.what(), "template: no template \"nope\" in {name: \"page.tmpl\", templates: [\"page.tmpl\"]}");
  }
  EXPECT_EQ(out, "kept|");
}

TEST(Set, FunctionsAreKnownAtParseAndLookedUpAtExecution) {
  const FuncMap upper{{"T", [](Args a) { return Value("[" + std::string(a[0].AsString()) + "]"); }}};
  EXPECT_THROW(Set::Parse("page.tmpl", "{{T \"x\"}}"), ParseError);
  Set s = Set::Parse("page.tmpl", "{{T \"x\"}}", upper);
  Set later;
  later.Funcs({{"T", [](Args a) { return Value("<" + std::string(a[0].AsString()) + ">"); }}});
  later.Add(s);
  EXPECT_EQ(run(later, "page.tmpl"), "&lt;x&gt;");  // the executing set's function, escaped
  Set without;
  without.Add(s);
  EXPECT_THROW(run(without, "page.tmpl"), ExecError);
}

// A constant function called with literals alone is called once per call
// site, when the template first runs; its text is escaped where it lands.
// Calls with data, and calls that fail, are made at each execution.
TEST(Set, ConstantFunctionsOfLiteralsAreCalledOnce) {
  int calls = 0;
  const FuncMap funcs{{"K", Constant([&calls](Args a) {
                         ++calls;
                         if (a.size() == 1 && a[0].AsString() == "bad") throw std::invalid_argument("no such key");
                         std::string s = "<";
                         for (const Value& v : a) s += v.kind() == Value::Kind::String ? std::string(v.AsString()) : "#";
                         return Value(s + "&>");
                       })}};
  const Set s = Set::Parse("page.tmpl",
                           "<p title=\"{{K \"a\" 1 true}}\">{{K \"a\"}}</p><a href=\"/{{K \"b c\"}}\">{{K .}}</a>"
                           "<script>var k = {{K \"d\"}};</script>{{if false}}{{K \"e\"}}{{end}}",
                           funcs);
  const std::string want = "<p title=\"&lt;a##&amp;&gt;\">&lt;a&amp;&gt;</p><a href=\"/%3cb%20c&amp;%3e\">&lt;x&amp;&gt;</a>"
                           "<script>var k = \"\\u003cd\\u0026\\u003e\";</script>";
  EXPECT_EQ(run(s, "page.tmpl", Value("x")), want);
  EXPECT_EQ(calls, 6);  // five call sites with literals (one never reached), one with data
  EXPECT_EQ(run(s, "page.tmpl", Value("x")), want);
  EXPECT_EQ(calls, 7);

  const Set failing = Set::Parse("page.tmpl", "<p>{{K \"bad\"}}</p>", funcs);
  for (int i = 0; i < 2; ++i) {
    try {
      run(failing, "page.tmpl");
      FAIL() << "a failing call wrote its page";
    } catch (const ExecError& e) {
      EXPECT_STREQ(e.what(), "template: page.tmpl:1:6: executing \"page.tmpl\" at <K \"bad\">: error calling K: no such key");
    }
  }
  EXPECT_EQ(calls, 10);  // tried once when prepared, then at each execution
}

// A text function's text is escaped where its action writes it; as an
// argument, in a pipeline or in a variable it is a value like any other.
TEST(Set, TextFunctionsWriteWhereTheirActionsLand) {
  const FuncMap funcs{{"W", Text([](Args a, std::string& out) {
                         if (a.empty()) throw std::invalid_argument("nothing to write");
                         out += '<';
                         out += a[0].AsString();
                         out += "&>";
                       })}};
  const Set s = Set::Parse("page.tmpl",
                           "<p title=\"{{W .}}\">{{W .}}</p><a href=\"/{{W \"b c\"}}\">{{W \"x\" | len}}</a>"
                           "{{$v := W \"y\"}}{{W (W \"n\")}}{{$v}}{{printf \"%s|%s\" (W \"q\") (W \"r\")}}"
                           "<script>var k = {{W \"d\"}};</script>",
                           funcs);
  EXPECT_EQ(run(s, "page.tmpl", Value("x")),
            "<p title=\"&lt;x&amp;&gt;\">&lt;x&amp;&gt;</p><a href=\"/%3cb%20c&amp;%3e\">4</a>"
            "&lt;&lt;n&amp;&gt;&amp;&gt;&lt;y&amp;&gt;&lt;q&amp;&gt;|&lt;r&amp;&gt;"
            "<script>var k = \"\\u003cd\\u0026\\u003e\";</script>");
  try {
    run(Set::Parse("page.tmpl", "<p>{{W}}</p>", funcs), "page.tmpl");
    FAIL() << "a failing call wrote its page";
  } catch (const ExecError& e) {
    EXPECT_STREQ(e.what(), "template: page.tmpl:1:6: executing \"page.tmpl\" at <W>: error calling W: nothing to write");
  }
}

TEST(Set, ParseFileReadsTheFileAndNamesItInErrors) {
  testutil::TempDir dir;
  const std::string path = dir.Write("broken.tmpl", "line\n{{if}}").string();
  try {
    Set::ParseFile(path);
    FAIL() << "parsed a broken file";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "template: " + path + ":2:5: missing value for if");
  }
  EXPECT_THROW(Set::ParseFile((dir.Path() / "missing.tmpl").string()), ParseError);
}

// A template function may build a text from another template while the page
// that calls it is still running: neither run may see the other's variables
// or arguments, and the page goes on where it was.
TEST(Set, AFunctionMayRenderAnotherTemplateDuringExecution) {
  const Set inner = Set::Parse("inner.tmpl", "{{range $i, $c := .}}{{if $i}},{{end}}{{$c}}{{end}}");
  const FuncMap funcs{{"inner", [&inner](Args a) {
                         std::string out;
                         inner.Execute("inner.tmpl", a[0], out);
                         return Value(HTML{out});
                       }}};
  const Set page = Set::Parse(
      "page.tmpl", "{{range $i, $row := .}}{{$k := printf \"%d/%s\" $i $row.Name}}[{{$k}} {{inner $row.Tags}} {{$row.Name}} {{$k}}]{{end}}",
      funcs);
  const Value data(List{Value(Map{{"Name", Value("a&b")}, {"Tags", Value(List{Value("x"), Value("<y>")})}}),
                        Value(Map{{"Name", Value("c")}, {"Tags", Value(List{})}})});
  for (int round = 0; round < 2; ++round) {  // the second round runs on buffers the first one left
    SCOPED_TRACE(round);
    EXPECT_EQ(run(page, "page.tmpl", data), "[0/a&amp;b x,&lt;y&gt; a&amp;b 0/a&amp;b][1/c  c 1/c]");
  }
}

// Parsed files are shared read-only; each thread builds and runs its own
// sets, and one executed set serves many threads at once.
TEST(Set, SharedTreesAndSetsServeManyThreads) {
  const Set layout = Set::Parse("layout.tmpl", "<ul>{{range .}}{{template \"item\" .}}{{end}}</ul>");
  const Set item = Set::Parse("item.tmpl", "{{define \"item\"}}<li title=\"{{.}}\">{{.}}</li>{{end}}");
  Set shared = layout.Clone();
  shared.Add(item);
  const Value data(List{Value("a&b"), Value("<c>")});
  const std::string want =
      "<ul><li title=\"a&amp;b\">a&amp;b</li><li title=\"&lt;c&gt;\">&lt;c&gt;</li></ul>";
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Set mine = layout.Clone();
        mine.Add(item);
        if (run(mine, "layout.tmpl", data) != want) ++wrong[t];
        if (run(shared, "layout.tmpl", data) != want) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace vrn::platform::tmpl
