#pragma once
// The HTML template files below the base path and the sets that pages are
// built from.
//
//   static const auto funcs = std::make_shared<const tmpl::FuncMap>(...);  // one map for the whole run
//   auto tree = templates::Load("static/header", "static/footer");         // parsed once per process
//   tree.Funcs(funcs).Append("tab-project/testcases/show");                 // later files win
//   tmpl::Set page = tree.Get();                                            // escaped once, then reused
//   page.Lookup("header")->Execute(data, out);
//
// The file of template name N is <base path>/templates/<N>.tmpl; N may name
// folders ("modal/error"). A parsed file holds its top-level text as the
// template named after its last path element with the extension
// ("error.tmpl") and one template per {{define}}.
//
// A file that is missing or does not parse aborts the thread of execution
// (abort::Abort) with the engine's error. Files are read once per process: a
// change on disk takes effect at the next start.
//
// A tree only records which files and function maps went into it; the
// executable set of one ordered list of files and function maps is built
// once per cache, escaped on its first execution, and then shared by every
// request that builds the same tree. What differs between requests goes
// into the data, never into the tree.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tmpl/set.h"

namespace vrn::web::templates {

class Cache;

// A template function map as trees take it: built once and never changed,
// since the sets made with it are kept by the map's identity.
using SharedFuncs = std::shared_ptr<const platform::tmpl::FuncMap>;

// A template set with its function map. Values are handles: copies share the
// set and the map, and Append and Funcs change them in place.
class LoadedTemplate {
 public:
  // Adds every template of the named files, file by file in order. A name
  // already in the set is replaced by the incoming template unless that one
  // is empty and the present one is not, so later files and later calls win.
  // With functions in the map the files are parsed with them, so that they
  // may call them; the first parse of a file decides for the whole process.
  template <typename... Names>
  LoadedTemplate Append(const Names&... names) {
    return appendAll({std::string_view(names)...});
  }
  // Adds the functions to the map (a name already there is replaced) and to
  // the set. Keep one map for the whole run: every new map makes new sets.
  LoadedTemplate Funcs(SharedFuncs funcs);
  // A handle over a copy of the set with the same functions; appending to
  // either leaves the other as it is.
  LoadedTemplate Clone() const;
  // The executable set of these files and functions, shared by every tree
  // built the same way. It is only executed and looked up in: it must not
  // be changed.
  platform::tmpl::Set Get() const;
  // A handle that stands for the named template of the same set and map;
  // none when the set has no template of that name.
  std::optional<LoadedTemplate> Lookup(std::string_view name) const;

  // The template the handle stands for: the looked-up one, else the first
  // file's top-level template.
  const std::string& Name() const;

 private:
  friend class Cache;
  // What went into the set, in order; shared by the copies of a handle. The
  // files are the cache's parsed files.
  struct Recipe {
    std::vector<const platform::tmpl::Set*> files;
    std::vector<SharedFuncs> funcs;
    // The functions of every map, later maps winning.
    platform::tmpl::FuncMap Merged() const;
  };
  LoadedTemplate(Cache& cache, std::shared_ptr<Recipe> recipe, std::string name);
  LoadedTemplate appendAll(std::initializer_list<std::string_view> names);

  Cache* cache_;
  std::shared_ptr<Recipe> recipe_;
  std::string name_;
};

// Parsed template files by name, each parsed once, under one lock that is
// held for the whole parse (so the process parses one file at a time), and
// the executable sets built from them. A parsed file is never executed nor
// changed; nothing is kept for a file that fails. Entries are never removed.
class Cache {
 public:
  // Files below config::basePath as it is when a file is first needed (the
  // working directory while start-up has not set it).
  Cache() = default;
  // Files below this folder; a relative one is taken from the working
  // directory now.
  explicit Cache(const std::filesystem::path& basePath);
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // A set holding the templates of the named files in order, parsed without
  // functions, with an empty function map. No names: a new, empty set.
  template <typename... Names>
  LoadedTemplate Load(const Names&... names) {
    return loadAll({std::string_view(names)...});
  }

  // <base path>/templates/<name>.tmpl.
  std::filesystem::path FilePath(std::string_view name) const;

 private:
  friend class LoadedTemplate;
  // The parsed file of the name; parsed with the recipe's functions when it
  // is not cached yet.
  const platform::tmpl::Set& file(std::string_view name, const LoadedTemplate::Recipe& recipe);
  // The set of the recipe, built on first request.
  platform::tmpl::Set built(const LoadedTemplate::Recipe& recipe);
  LoadedTemplate loadAll(std::initializer_list<std::string_view> names);

  // Sets are kept by the identities of their files and function maps; the
  // recipe kept with a set holds its maps, so no identity is reused.
  struct ByIdentity {
    bool operator()(const LoadedTemplate::Recipe& a, const LoadedTemplate::Recipe& b) const;
  };

  std::optional<std::filesystem::path> basePath_;
  std::mutex lock_;
  std::map<std::string, platform::tmpl::Set, std::less<>> files_;
  std::shared_mutex builtLock_;
  std::map<LoadedTemplate::Recipe, platform::tmpl::Set, ByIdentity> built_;
};

// The process-wide cache, over the configured base path.
Cache& ProcessCache();

// ProcessCache().Load(names...).
template <typename... Names>
LoadedTemplate Load(const Names&... names) {
  return ProcessCache().Load(names...);
}

}  // namespace vrn::web::templates
