#include <fmt/format.h>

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

tmpl::Set Cache::file(std::string_view name, const tmpl::FuncMap& funcs) {
  std::lock_guard lock(lock_);
  if (auto it = files_.find(name); it != files_.end()) return it->second;
  try {
    tmpl::Set parsed = tmpl::Set::ParseFile(FilePath(name).string(), funcs);
    files_.emplace(std::string(name), parsed);
    return parsed;
  } catch (const tmpl::Error& e) {
    platform::abort::Throw(e.what());
  }
}

LoadedTemplate Cache::loadAll(std::initializer_list<std::string_view> names) {
  return LoadedTemplate(*this, tmpl::Set(), std::make_shared<tmpl::FuncMap>(), "").appendAll(names);
}

Cache& ProcessCache() {
  static Cache cache;
  return cache;
}

}  // namespace vrn::web::templates
