/*
 * Keeps parsed template files and combines them into executable sets. Appending to a tree reaches
 * file(), whose result the tree records by address; built() later merges the recorded files under
 * the recipe's functions. Both maps are node-based, so those addresses hold while entries are
 * added.
 */
#include <fmt/format.h>

#include <tuple>

#include "config/config.h"
#include "platform/abort/abort.h"
#include "web/templates/templates.h"

namespace vrn::web::templates {

namespace fs = std::filesystem;
namespace tmpl = platform::tmpl;

Cache::Cache(const fs::path& basePath) : basePath_(fs::absolute(basePath)) {}

fs::path Cache::FilePath(std::string_view name) const {
  const fs::path base = basePath_ ? *basePath_ : fs::path(config::basePath);
  return (base / "templates" / (std::string(name) + ".tmpl")).lexically_normal();
}

const tmpl::Set& Cache::file(std::string_view name, const LoadedTemplate::Recipe& recipe) {
  std::lock_guard lock(lock_);
  if (auto it = files_.find(name); it != files_.end()) return it->second;
  try {
    tmpl::Set parsed = tmpl::Set::ParseFile(FilePath(name).string(), recipe.Merged());
    // Reached only after a successful parse, so a failing file leaves no entry and is read again
    // next time.
    return files_.emplace(std::string(name), std::move(parsed)).first->second;
  } catch (const tmpl::Error& e) {
    platform::abort::Throw(e.what());
  }
}

bool Cache::ByIdentity::operator()(const LoadedTemplate::Recipe& a, const LoadedTemplate::Recipe& b) const {
  // Compares addresses, not contents: files first, then function maps, both in order, so [a, b]
  // and [b, a] are two sets.
  return std::tie(a.files, a.funcs) < std::tie(b.files, b.funcs);
}

tmpl::Set Cache::built(const LoadedTemplate::Recipe& recipe) {
  {
    std::shared_lock read(builtLock_);
    if (auto it = built_.find(recipe); it != built_.end()) return it->second;
  }
  tmpl::Set set(recipe.Merged());
  for (const tmpl::Set* file : recipe.files) {
    try {
      set.Add(*file);
    } catch (const tmpl::Error& e) {
      platform::abort::Throw(fmt::format("Failed to combine templates {} and {} because {}", set.DebugString(),
                                         file->DebugString(), e.what()));
    }
  }
  // Two requests may build the same set at once; the first one kept serves both.
  std::unique_lock write(builtLock_);
  // The key is a copy of the recipe, so a tree that grows later does not disturb it.
  return built_.try_emplace(recipe, std::move(set)).first->second;
}

LoadedTemplate Cache::loadAll(std::initializer_list<std::string_view> names) {
  return LoadedTemplate(*this, std::make_shared<LoadedTemplate::Recipe>(), "").appendAll(names);
}

Cache& ProcessCache() {
  static Cache cache;
  return cache;
}

}  // namespace vrn::web::templates
