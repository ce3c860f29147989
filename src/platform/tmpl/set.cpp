/*
 * Keeps named parse trees and template functions in one state that every copy of a set shares, and
 * renders them. Parsing fills a fresh state, then Add and Funcs change it under the mutex until
 * the first Execute sets the executed flag. From then on the trees and the function map stay
 * fixed, which lets Execute pick and escape a template under the lock but write its output outside
 * it.
 */
#include "platform/tmpl/set.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/text/text.h"
#include "platform/tmpl/builtins.h"
#include "platform/tmpl/escape.h"
#include "platform/tmpl/exec.h"
#include "platform/tmpl/parse.h"

namespace vrn::platform::tmpl {
namespace {

// One huge answer must not make every later one reserve as much.
constexpr std::size_t kMaxOutputHint = std::size_t{1} << 20;
// The escapers ask for room for the most a value can grow to; reserving a
// little more than the last output spares the copy of a buffer that grows
// for the room of the last few values only.
constexpr std::size_t kOutputSlack = 4096;

}  // namespace

struct Set::Impl {
  mutable std::mutex mu;
  std::string name;
  detail::Trees trees;
  // The map behind this pointer is never edited, only replaced, so clones can share it and a
  // running execution can hold it after the lock is released.
  std::shared_ptr<const FuncMap> funcs = std::make_shared<const FuncMap>();
  bool executed = false;
  detail::Variants variants;  // the escaped forms, made on first execution
  // The longest output so far: a page's next output is about as long, and
  // reserving it up front spares the copies of a growing buffer.
  std::atomic<std::size_t> outputHint = 0;
};

Set::Set() : impl_(std::make_shared<Impl>()) {}

Set::Set(FuncMap funcs) : Set() { impl_->funcs = std::make_shared<const FuncMap>(std::move(funcs)); }

Set::Set(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Set Set::Parse(std::string_view file, std::string_view text, FuncMap funcs) {
  Set s(std::move(funcs));
  const auto slash = file.rfind('/');
  // With "modal/error.tmpl" the slash is at 5 and the name starts at 6; a path without a slash is
  // the name as it stands.
  s.impl_->name = std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
  const FuncMap& known = *s.impl_->funcs;
  s.impl_->trees = detail::Parse(file, s.impl_->name, text, [&known](std::string_view fn) {
    return detail::FindBuiltin(fn).has_value() || known.find(fn) != known.end();
  });
  return s;
}

Set Set::ParseFile(const std::string& path, FuncMap funcs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ParseError(fmt::format("template: open {}: {}", path, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ParseError(fmt::format("template: read {}: {}", path, std::strerror(errno)));
  // The whole path goes on, so errors name the file as it was opened, though the set's name drops
  // the directories.
  return Parse(path, text.str(), std::move(funcs));
}

const std::string& Set::Name() const { return impl_->name; }

void Set::Funcs(const FuncMap& funcs) {
  std::lock_guard lock(impl_->mu);
  if (impl_->executed)
    throw Error(fmt::format("template: cannot add functions to {} after it has executed", text::Quote(impl_->name)));
  // Merges into a copy, because a clone may still point to the old map and must not see the new
  // functions.
  auto merged = std::make_shared<FuncMap>(*impl_->funcs);
  for (const auto& [name, f] : funcs) (*merged)[name] = f;
  impl_->funcs = std::move(merged);
}

// Takes the two locks one after the other, never together, so two threads adding two sets to each
// other cannot deadlock. Only trees come over: the templates run with this set's functions, not
// those of the other set, which may have been executed already.
void Set::Add(const Set& from) {
  if (from.impl_ == impl_) return;
  detail::Trees incoming;
  {
    std::lock_guard lock(from.impl_->mu);
    incoming = from.impl_->trees;
  }
  std::lock_guard lock(impl_->mu);
  if (impl_->executed)
    throw Error(fmt::format("template: cannot add to {} after it has executed", text::Quote(impl_->name)));
  if (impl_->name.empty()) impl_->name = from.impl_->name;
  for (auto& [name, tree] : incoming) {
    auto it = impl_->trees.find(name);
    if (it == impl_->trees.end()) {
      impl_->trees.emplace(name, std::move(tree));
    } else if (!tree->empty || it->second->empty) {
      // Full text replaces anything, and white space replaces only white space: "old" survives an
      // incoming " ", while "  " gives way to "new".
      it->second = std::move(tree);
    }
  }
}

Set Set::Clone() const {
  std::lock_guard lock(impl_->mu);
  if (impl_->executed)
    throw Error(fmt::format("template: cannot Clone {} after it has executed", text::Quote(impl_->name)));
  // Variants, the executed flag and the output hint are left at their defaults, so the clone
  // accepts changes and escapes its own templates.
  auto copy = std::make_shared<Impl>();
  copy->name = impl_->name;
  copy->trees = impl_->trees;
  copy->funcs = impl_->funcs;
  return Set(std::move(copy));
}

std::optional<Template> Set::Lookup(std::string_view name) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->trees.find(name);
  if (it == impl_->trees.end()) return std::nullopt;
  return Template(*this, it->first);
}

std::vector<std::string> Set::Names() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> names;
  for (const auto& [name, tree] : impl_->trees) names.push_back(name);
  return names;
}

bool Set::Executed() const {
  std::lock_guard lock(impl_->mu);
  return impl_->executed;
}

void Set::Execute(std::string_view name, const Value& data, std::string& out) const {
  const detail::Variant* root = nullptr;
  std::shared_ptr<const FuncMap> funcs;
  {
    std::lock_guard lock(impl_->mu);
    // Set before the lookup, so even a call that names no template freezes the set.
    impl_->executed = true;
    auto it = impl_->trees.find(name);
    if (it == impl_->trees.end())
      throw ExecError(fmt::format("template: no template {} in {}", text::Quote(name), DebugStringLocked()));
    const auto& trees = impl_->trees;
    funcs = impl_->funcs;
    // Runs under the lock because it fills the variants shared by all executions. The result is
    // used after the unlock, so a variant must keep its address while others are added.
    root = &detail::EscapeTemplate(
        impl_->variants, *it->second,
        [&trees](std::string_view n) -> const detail::Tree* {
          auto t = trees.find(n);
          return t == trees.end() ? nullptr : t->second.get();
        },
        [&funcs](detail::Variant& v) { detail::PrepareVariant(v, *funcs); });
  }
  // Text the caller already had ends here; a failed run is cut back to this length, so "kept|"
  // stays "kept|".
  const std::size_t mark = out.size();
  const std::size_t hint = impl_->outputHint.load(std::memory_order_relaxed);
  out.reserve(mark + hint + kOutputSlack);
  try {
    detail::Execute(*root, data, *funcs, out);
  } catch (...) {
    out.resize(mark);
    throw;
  }
  // A 3 MiB output stores 1 MiB, the cap. Racing threads may overwrite a larger hint with a
  // smaller one, which costs at most a reallocation, so relaxed order is enough.
  if (const std::size_t n = std::min(out.size() - mark, kMaxOutputHint); n > hint)
    impl_->outputHint.store(n, std::memory_order_relaxed);
}

std::string Set::DebugString() const {
  std::lock_guard lock(impl_->mu);
  return DebugStringLocked();
}

// The caller must hold the mutex: it is not recursive, so Execute would block on itself if it
// called DebugString for its error text.
std::string Set::DebugStringLocked() const {
  std::string names;
  for (const auto& [name, tree] : impl_->trees) {
    if (!names.empty()) names += ", ";
    names += text::Quote(name);
  }
  return fmt::format("{{name: {}, templates: [{}]}}", text::Quote(impl_->name), names);
}

}  // namespace vrn::platform::tmpl
