#pragma once
// Sets of named templates in the syntax of Go's text/template, executed with
// the contextual escaping of its html/template: every value an action writes
// is escaped for the place in the HTML where it lands.
//
//   auto page = tmpl::Set::ParseFile("templates/page.tmpl", funcs);  // "page.tmpl" and its defines
//   page.Add(tmpl::Set::ParseFile("templates/row.tmpl", funcs));     // later definitions win
//   auto copy = page.Clone();                 // shares the parse trees
//   std::string out;
//   copy.Execute("page.tmpl", tmpl::Value::Ref(context), out);
//
// Escaping follows the HTML: text, RCDATA (title, textarea), quoted attribute
// values, URL attributes (only relative, http, https and mailto addresses may
// start one; anything else becomes "#ZgotmplZ"), scripts and event handlers
// (values as JSON, string literals with \uXXXX escapes). Actions in tag or
// attribute names, unquoted attribute values and CSS are refused, HTML
// comments are dropped, trusted HTML is written raw only in HTML text. A
// template must end in the context it started in (a called one may move on
// within a URL or script), and both branches of an if must agree; otherwise
// execution fails with an ExecError that says where.
//
// A Set is a handle: copies share one name space, Clone makes a new one.
// Parse trees are immutable and shared between sets and threads. A set may be
// executed by several threads at once; once executed it takes no more
// templates nor functions and cannot be cloned (build a fresh set per request
// from shared parsed files instead). The engine keeps no global mutable state.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tmpl/error.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl {

class Template;

class Set {
 public:
  // An empty set without template functions.
  Set();
  explicit Set(FuncMap funcs);

  // Parses a file's text: its top-level text becomes the template named
  // after the last path element of `file` ("modal/error.tmpl" gives
  // "error.tmpl"), and each {{define}} and {{block}} a template of its own.
  // Calls may name the built-ins and the functions in `funcs`, which the set
  // keeps. Throws ParseError with the file, line and column.
  static Set Parse(std::string_view file, std::string_view text, FuncMap funcs = {});
  // Parse of the file's content; a file that cannot be read is a ParseError.
  static Set ParseFile(const std::string& path, FuncMap funcs = {});

  // The name of the first file's top-level template; empty for a new set.
  const std::string& Name() const;

  // Adds the functions; an existing name is replaced. Throws Error once this
  // set has been executed.
  void Funcs(const FuncMap& funcs);
  // Adds every template of `from`. A name already here is replaced, unless
  // the incoming template is empty (white space and comments only) and the
  // present one is not. Throws Error once this set has been executed.
  void Add(const Set& from);
  // A new name space holding the same templates and functions. Throws Error
  // once this set has been executed.
  Set Clone() const;

  // The named template, sharing this set; none when there is none.
  std::optional<Template> Lookup(std::string_view name) const;
  // The names of the templates, sorted.
  std::vector<std::string> Names() const;
  bool Executed() const;

  // Appends the named template's output for `data` to `out`. On failure
  // nothing is appended and ExecError says where and why.
  void Execute(std::string_view name, const Value& data, std::string& out) const;

  // The set for log and abort texts: `{name: "error.tmpl", templates: ["content", "error.tmpl"]}`.
  std::string DebugString() const;

 private:
  struct Impl;
  explicit Set(std::shared_ptr<Impl> impl);
  std::string DebugStringLocked() const;
  std::shared_ptr<Impl> impl_;
};

// One named template of a set; executing it runs it with the set's other
// templates and functions.
class Template {
 public:
  const std::string& Name() const { return name_; }
  const Set& Owner() const { return set_; }
  void Execute(const Value& data, std::string& out) const { set_.Execute(name_, data, out); }

 private:
  friend class Set;
  Template(Set set, std::string name) : set_(std::move(set)), name_(std::move(name)) {}
  Set set_;
  std::string name_;
};

}  // namespace vrn::platform::tmpl
