/*
 * Exercises template loading, from file to rendered text, on small files written to temporary
 * folders. Most cases own a Base, whose private cache keeps their parsed files apart from those of
 * other cases. They compare what run() renders, or the message of the abort when loading fails.
 * The last case goes through the process-wide cache instead, and so has to change the working
 * directory and the configured base path and put both back.
 */
#include "web/templates/templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/basepath.h"
#include "config/config.h"
#include "platform/abort/abort.h"
#include "platform/testutil/testutil.h"

namespace vrn::web::templates {
namespace {

namespace fs = std::filesystem;
namespace tmpl = platform::tmpl;
using platform::testutil::TempDir;

std::string abortOf(const std::function<void()>& f) { return platform::testutil::AbortMessageOf(f); }

// Calls Get() anew on each use, so it renders the tree with whatever was appended up to now.
std::string run(const LoadedTemplate& t, std::string_view name) {
  std::string out;
  t.Get().Execute(name, tmpl::Value(), out);
  return out;
}

// A base path of its own in a temporary folder, with a cache over it.
struct Base {
  // Declared before the cache, which is initialised from its path.
  TempDir dir;
  Cache cache{dir.Path()};
  void Write(const std::string& name, const std::string& text) const { dir.Write("templates/" + name + ".tmpl", text); }
};

TEST(Load, NamesTheTopLevelTemplateAfterTheFilesLastElement) {
  Base base;
  base.Write("modal/error", R"(<p>{{template "body" .}}</p>{{define "body"}}oops{{end}})");
  // The name's folder serves to find the file but does not become part of the template's name.
  const LoadedTemplate t = base.cache.Load("modal/error");
  EXPECT_EQ(t.Name(), "error.tmpl");
  EXPECT_EQ(run(t, "error.tmpl"), "<p>oops</p>");
  EXPECT_EQ(run(t, "body"), "oops");
  EXPECT_EQ(t.Get().Names(), (std::vector<std::string>{"body", "error.tmpl"}));
}

TEST(Append, LaterDefinitionsWinUnlessEmpty) {
  Base base;
  // The block both defines "content" as "default" and calls it, so "default" shows until a later
  // file replaces the definition.
  base.Write("frame", R"({{define "header"}}[{{block "content" .}}default{{end}}]{{end}})");
  base.Write("first", R"({{define "content"}}first{{end}})");
  base.Write("second", R"({{define "content"}}second{{end}})");
  // Blanks and a comment count as empty, so appending this file must leave "second" in place.
  base.Write("blank", R"({{define "content"}} {{/* nothing yet */}} {{end}})");

  LoadedTemplate t = base.cache.Load("frame");
  EXPECT_EQ(run(t, "header"), "[default]");
  t.Append("first");
  t.Append("second");
  EXPECT_EQ(run(t, "header"), "[second]");
  t.Append("blank");
  EXPECT_EQ(run(t, "header"), "[second]");
  // The order of the names decides, not the order of parsing: "first" was parsed before "second"
  // here and still wins.
  EXPECT_EQ(run(base.cache.Load("frame", "second", "first"), "header"), "[first]");
}

TEST(Cache, KeepsTheFirstParseOfAFile) {
  Base base;
  base.Write("page", "old");
  EXPECT_EQ(run(base.cache.Load("page"), "page.tmpl"), "old");
  base.Write("page", "new");
  // With the file rewritten and then removed, "old" can only come from the cache.
  fs::remove(base.cache.FilePath("page"));
  EXPECT_EQ(run(base.cache.Load("page"), "page.tmpl"), "old");
}

TEST(Cache, AbortsWithTheEnginesErrorAndKeepsNothingForAFailingFile) {
  Base base;
  const std::string missing = abortOf([&] { base.cache.Load("missing"); });
  EXPECT_TRUE(missing.starts_with("template: open " + base.cache.FilePath("missing").string())) << missing;

  base.Write("broken", "{{if}}");
  const std::string syntax = abortOf([&] { base.cache.Load("broken"); });
  EXPECT_TRUE(syntax.starts_with("template: ")) << syntax;
  EXPECT_NE(syntax.find("broken.tmpl"), std::string::npos) << syntax;

  // The failed parse left nothing in the cache, so the same cache reads the mended file.
  base.Write("broken", "mended");
  EXPECT_EQ(run(base.cache.Load("broken"), "broken.tmpl"), "mended");
}

TEST(Funcs, FilesAppendedAfterwardsMayCallThem) {
  Base base;
  base.Write("greet", R"({{shout "hi"}})");
  // Calling an unknown function already fails the parse. No entry is kept, which lets the load
  // below parse the file afresh with the function.
  EXPECT_NE(abortOf([&] { base.cache.Load("greet"); }).find("shout"), std::string::npos);

  const auto funcs = std::make_shared<const tmpl::FuncMap>(
      tmpl::FuncMap{{"shout", [](tmpl::Args a) { return tmpl::Value(std::string(a[0].AsString()) + "!"); }}});
  // Load() without names gives an empty tree, so the functions are recorded before the first file
  // is parsed.
  const LoadedTemplate t = base.cache.Load().Funcs(funcs).Append("greet");
  EXPECT_EQ(run(t, "greet.tmpl"), "hi!");
  // Parsed once, with the functions: a plain load reuses that parse and
  // fails only when it runs without them.
  const tmpl::Set plain = base.cache.Load("greet").Get();
  std::string out;
  EXPECT_THROW(plain.Execute("greet.tmpl", tmpl::Value(), out), tmpl::ExecError);
}

TEST(LoadedTemplate, CopiesAndLookupsShareTheSetButClonesDoNot) {
  Base base;
  base.Write("a", R"({{define "x"}}a{{end}})");
  base.Write("b", R"({{define "x"}}b{{end}})");
  base.Write("c", R"({{define "x"}}c{{end}})");
  LoadedTemplate t = base.cache.Load("a");
  // Taken while the recipe holds only "a"; what is appended to t or x afterwards does not reach
  // it.
  LoadedTemplate clone = t.Clone();

  auto x = t.Lookup("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Name(), "x");
  // The looked-up handle shares t's recipe, so this append makes "b" win in t as well.
  x->Append("b");
  EXPECT_EQ(run(t, "x"), "b");
  EXPECT_EQ(run(clone, "x"), "a");
  clone.Append("c");
  EXPECT_EQ(run(t, "x"), "b");
  EXPECT_FALSE(t.Lookup("y"));

  // Executing a copy leaves the set open for more files.
  t.Append("c");
  // The set for [a, b] has run by now; appending "c" gives the recipe [a, b, c], for which the
  // cache builds a new set.
  EXPECT_EQ(run(t, "x"), "c");
}

tmpl::Value text(tmpl::Args) { return tmpl::Value("1"); }
tmpl::Value otherText(tmpl::Args) { return tmpl::Value("2"); }

TEST(Get, TreesOfTheSameFilesAndFunctionsShareOneEscapedSet) {
  Base base;
  base.Write("a", R"({{define "x"}}<b title="{{f}}">a</b>{{end}})");
  base.Write("b", R"({{define "x"}}<i title="{{f}}">b</i>{{end}})");
  // Both maps name their function "f" but return different text, so the output tells which map a
  // set was made with.
  const SharedFuncs one = std::make_shared<const tmpl::FuncMap>(tmpl::FuncMap{{"f", text}});
  const SharedFuncs two = std::make_shared<const tmpl::FuncMap>(tmpl::FuncMap{{"f", otherText}});

  EXPECT_EQ(run(base.cache.Load().Funcs(one).Append("a", "b"), "x"), R"(<i title="1">b</i>)");
  // Built the same way again, or file by file: the set that ran already.
  EXPECT_TRUE(base.cache.Load().Funcs(one).Append("a", "b").Get().Executed());
  // Two calls record the same file addresses in the same order as one call does, so the key is
  // equal.
  EXPECT_TRUE(base.cache.Load().Funcs(one).Append("a").Append("b").Get().Executed());

  struct Case {
    std::string what;
    // A function rather than a tree, so that each call builds the tree from scratch and only the
    // cache can connect the results.
    std::function<LoadedTemplate()> tree;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {"files in another order", [&] { return base.cache.Load().Funcs(one).Append("b", "a"); },
            R"(<b title="1">a</b>)"},
           {"another function map", [&] { return base.cache.Load().Funcs(two).Append("a", "b"); },
            R"(<i title="2">b</i>)"},
           {"one more map", [&] { return base.cache.Load().Funcs(one).Funcs(two).Append("a", "b"); },
            R"(<i title="2">b</i>)"},
           {"one file less", [&] { return base.cache.Load().Funcs(one).Append("a"); }, R"(<b title="1">a</b>)"},
       }) {
    SCOPED_TRACE(c.what);
    // Has to come before the run: rendering executes the cached set, and the same recipe would
    // then report it as executed.
    EXPECT_FALSE(c.tree().Get().Executed());
    EXPECT_EQ(run(c.tree(), "x"), c.want);
  }
}

// Puts the working directory and the configured base path back.
struct StartUpUndone {
  // The state is captured when the object is created, so it must exist before the test changes
  // either value.
  fs::path workingDir = fs::current_path();
  std::string basePath = config::basePath;
  ~StartUpUndone() {
    fs::current_path(workingDir);
    config::basePath = basePath;
  }
};

TEST(ProcessCache, FindsTheFilesOfARelativeBasePath) {
  TempDir dir;
  // The process-wide cache keeps a parsed file for the whole run, so no other case here uses this
  // name.
  dir.Write("site/templates/probe-relative-base.tmpl", "found");
  fs::create_directories(dir.Path() / "site/static");
  // Declared after dir and so destroyed before it: the working directory has left the temporary
  // folder by the time dir goes.
  const StartUpUndone undo;
  fs::current_path(dir.Path());

  config::initBasePath("site");  // start-up makes the folder the working directory
  // From inside the folder, a base path still reading "site" would lead to site/site/templates, so
  // the load succeeds only if the configured path fits the new working directory.
  EXPECT_EQ(run(Load("probe-relative-base"), "probe-relative-base.tmpl"), "found");
}

}  // namespace
}  // namespace vrn::web::templates
