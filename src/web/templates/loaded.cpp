/*
 * Implements the handles that pages build their template trees with. Copies of a handle point to
 * one recipe, and Append and Funcs push onto it, so a change through one shows in the others.
 * Combining waits until Get(), which asks the cache for the set of the recipe as it stands then.
 */
#include "web/templates/templates.h"

namespace vrn::web::templates {

namespace tmpl = platform::tmpl;

tmpl::FuncMap LoadedTemplate::Recipe::Merged() const {
  tmpl::FuncMap merged;
  for (const SharedFuncs& map : funcs) {
    for (const auto& [name, f] : *map) merged.insert_or_assign(name, f);
  }
  return merged;
}

LoadedTemplate::LoadedTemplate(Cache& cache, std::shared_ptr<Recipe> recipe, std::string name)
    : cache_(&cache), recipe_(std::move(recipe)), name_(std::move(name)) {}

LoadedTemplate LoadedTemplate::appendAll(std::initializer_list<std::string_view> names) {
  // An uncached file is parsed with the functions recorded so far, so Funcs has to come before the
  // files that call them.
  for (const std::string_view name : names) recipe_->files.push_back(&cache_->file(name, *recipe_));
  return *this;
}

LoadedTemplate LoadedTemplate::Funcs(SharedFuncs funcs) {
  // An empty map adds no function, yet recording it would make a different cache key.
  if (funcs && !funcs->empty()) recipe_->funcs.push_back(std::move(funcs));
  return *this;
}

LoadedTemplate LoadedTemplate::Clone() const {
  return LoadedTemplate(*cache_, std::make_shared<Recipe>(*recipe_), name_);
}

tmpl::Set LoadedTemplate::Get() const { return cache_->built(*recipe_); }

std::optional<LoadedTemplate> LoadedTemplate::Lookup(std::string_view name) const {
  if (!Get().Lookup(name)) return std::nullopt;
  return LoadedTemplate(*cache_, recipe_, std::string(name));
}

const std::string& LoadedTemplate::Name() const {
  static const std::string none;
  if (!name_.empty()) return name_;
  return recipe_->files.empty() ? none : recipe_->files.front()->Name();
}

}  // namespace vrn::web::templates
