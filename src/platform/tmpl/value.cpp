/*
 * Builds the tagged values that templates read, and does the lookups in their maps and record
 * field tables. An owning constructor puts its data into a shared allocation, points a union
 * member at it and moves the pointer into owner_, so that copies of a Value share one block; Ref
 * leaves owner_ empty and only borrows. kind_ says which union member may be read, so the two are
 * set together. Maps and field tables of up to 16 entries are scanned, and larger ones are
 * searched by halves, which relies on entries_ and byName_ being sorted.
 */
#include "platform/tmpl/value.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/tmpl/same.h"

namespace vrn::platform::tmpl {

Value::Value(std::string s) : Value() {
  kind_ = Kind::String;
  if (s.empty()) {
    s_ = {};
    return;
  }
  // The view is taken from the string in its shared place, not from `s`: a short string may keep
  // its characters inside the object itself, so a view of `s` would dangle after the move.
  auto p = std::make_shared<const std::string>(std::move(s));
  s_ = *p;
  owner_ = std::move(p);
}

Value::Value(std::string_view s) : Value() {
  kind_ = Kind::String;
  if (s.empty()) {
    s_ = {};
    return;
  }
  std::shared_ptr<char[]> p = std::make_shared_for_overwrite<char[]>(s.size());
  std::memcpy(p.get(), s.data(), s.size());
  s_ = std::string_view(p.get(), s.size());
  owner_ = std::move(p);
}

// The text is stored as for a String, and only then is the kind changed; AsString reads both
// kinds.
Value::Value(HTML h) : Value(std::move(h.text)) { kind_ = Kind::HTML; }

Value::Value(List l) : Value(std::make_shared<const List>(std::move(l))) {}

Value::Value(std::shared_ptr<const List> l) : Value() {
  if (!l) return;  // a null list is null
  kind_ = Kind::List;
  list_ = l.get();
  owner_ = std::move(l);
}

Value::Value(Map m) : Value(std::make_shared<const Map>(std::move(m))) {}

Value::Value(std::shared_ptr<const Map> m) : Value() {
  if (!m) return;
  kind_ = Kind::Map;
  map_ = m.get();
  owner_ = std::move(m);
}

Value::Value(Func f) : Value() {
  if (!f) return;
  kind_ = Kind::Func;
  auto p = std::make_shared<const Func>(std::move(f));
  func_ = p.get();
  owner_ = std::move(p);
}

Value Value::Ref(const List& l) noexcept {
  Value v;
  v.kind_ = Kind::List;
  v.list_ = &l;
  return v;
}

Value Value::Ref(const Map& m) noexcept {
  Value v;
  v.kind_ = Kind::Map;
  v.map_ = &m;
  return v;
}

Value Value::Missing() noexcept {
  Value v;
  v.kind_ = Kind::Missing;
  return v;
}

bool Value::IsNull() const noexcept {
  // A null record keeps its kind and its type, so its pointer has to be looked at as well.
  return kind_ == Kind::Null || kind_ == Kind::Missing || (kind_ == Kind::Record && rec_.obj == nullptr);
}

bool Value::Truth() const noexcept {
  switch (kind_) {
    case Kind::Missing:
    case Kind::Null:
      return false;
    case Kind::Bool:
      return b_;
    case Kind::Int:
      return i_ != 0;
    case Kind::Double:
      return d_ != 0;
    case Kind::String:
    case Kind::HTML:
      return !s_.empty();
    case Kind::List:
      // Asks ListSize rather than list_, since a list of records read in place has rec_ set in the
      // union instead.
      return ListSize() != 0;
    case Kind::Map:
      return !map_->empty();
    case Kind::Record:
      return rec_.obj != nullptr;
    case Kind::Time:
    case Kind::Func:
      return true;
  }
  return false;
}

std::string Value::TypeName() const {
  switch (kind_) {
    case Kind::Missing:
      return "no value";
    case Kind::Null:
      return "nil";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Double:
      return "float";
    case Kind::String:
      return "string";
    case Kind::Time:
      return "time";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "map";
    case Kind::Record:
      return rec_.type->Name();
    case Kind::HTML:
      return "HTML";
    case Kind::Func:
      return "func";
  }
  return "?";
}

Func Constant(Func f) { return ConstantFunc{std::move(f)}; }

Func Text(TextWriter f) { return TextFunc{std::move(f)}; }

RecordType::RecordType(std::string name, std::vector<Field> fields, JSONWriter json)
    : name_(std::move(name)), fields_(std::move(fields)), json_(std::move(json)) {
  byName_.reserve(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) byName_.push_back(i);
  // Sorts indexes and leaves fields_ in table order: the fields Name, IsAdmin, Labels give byName_
  // = {1, 2, 0}.
  std::sort(byName_.begin(), byName_.end(), [this](std::size_t a, std::size_t b) { return fields_[a].name < fields_[b].name; });
}

const RecordType::Field* RecordType::Find(std::string_view name) const {
  if (fields_.size() <= 16) {  // most tables: a scan that compares lengths first beats a search
    for (const auto& f : fields_)
      if (detail::SameName(f.name, name)) return &f;
    return nullptr;
  }
  auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [this](std::size_t i, std::string_view n) { return fields_[i].name < n; });
  // lower_bound yields the first name not below the one sought, which may be the end or a
  // different name.
  if (it == byName_.end() || fields_[*it].name != name) return nullptr;
  return &fields_[*it];
}

Map::Map(std::initializer_list<value_type> entries) {
  entries_.reserve(entries.size());
  for (const auto& [k, v] : entries) emplace(k, v);
}

namespace {

bool keyBefore(const Map::value_type& e, std::string_view key) { return e.first < key; }

}  // namespace

Map::const_iterator Map::search(std::string_view key) const noexcept {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

const Value& Map::at(std::string_view key) const {
  const auto it = find(key);
  if (it == end()) throw std::out_of_range("no such key in the map");
  return it->second;
}

Map::iterator Map::lowerBound(std::string_view key) noexcept {
  // Only a key above the last one takes this way; a key equal to the last goes on to the search,
  // so that emplace finds the entry and adds no second one.
  if (entries_.empty() || entries_.back().first < key) return entries_.end();  // keys mostly come in order
  return std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
}

std::pair<Map::iterator, bool> Map::insert_or_assign(std::string_view key, Value value) {
  // `value` is moved in just one of the two branches, so emplace still gets it whole when the key
  // is new.
  if (const iterator it = find(key); it != end()) {
    it->second = std::move(value);
    return {it, false};
  }
  return emplace(key, std::move(value));
}

}  // namespace vrn::platform::tmpl
