#include <fmt/format.h>

#include "platform/abort/abort.h"
#include "web/templates/templates.h"

namespace vrn::web::templates {

namespace tmpl = platform::tmpl;

LoadedTemplate::LoadedTemplate(Cache& cache, tmpl::Set set, std::shared_ptr<tmpl::FuncMap> funcs, std::string name)
    : cache_(&cache), set_(std::move(set)), funcs_(std::move(funcs)), name_(std::move(name)) {}

LoadedTemplate LoadedTemplate::appendAll(std::initializer_list<std::string_view> names) const {
  std::vector<tmpl::Set> files;
  files.reserve(names.size());
  for (const std::string_view name : names) files.push_back(cache_->file(name, *funcs_));
  tmpl::Set set = set_;  // a handle: adding through it changes the shared set
  for (const tmpl::Set& file : files) {
    try {
      set.Add(file);
    } catch (const tmpl::Error& e) {
      platform::abort::Throw(fmt::format("Failed to combine templates {} and {} because {}", set_.DebugString(),
                                         file.DebugString(), e.what()));
    }
  }
  return *this;
}

LoadedTemplate LoadedTemplate::Funcs(const tmpl::FuncMap& funcs) const {
  for (const auto& [name, f] : funcs) (*funcs_)[name] = f;
  tmpl::Set set = set_;  // a handle: registering through it changes the shared set
  set.Funcs(funcs);
  return *this;
}

LoadedTemplate LoadedTemplate::Clone() const { return LoadedTemplate(*cache_, Get(), funcs_, name_); }

tmpl::Set LoadedTemplate::Get() const {
  try {
    return set_.Clone();
  } catch (const tmpl::Error& e) {
    platform::abort::Throw(e.what());
  }
}

std::optional<LoadedTemplate> LoadedTemplate::Lookup(std::string_view name) const {
  if (!set_.Lookup(name)) return std::nullopt;
  return LoadedTemplate(*cache_, set_, funcs_, std::string(name));
}

}  // namespace vrn::web::templates
