#pragma once
// The values that templates read. A Value is null, bool, int64, double, text,
// a point in time, a list, a map from text to values (ordered by key), a
// record of a registered C++ type, trusted HTML, or a function.
//
// Values are cheap to copy. Large data need not be copied into them: text,
// lists, maps and records can be held by shared pointer, or by reference to
// data the caller keeps alive until the render has finished (Value::Ref,
// Value::Record). Records are read through one field table per C++ type:
//
//   template <>
//   const tmpl::RecordType& tmpl::RecordTypeOf<User>() {
//     static const tmpl::RecordType type = tmpl::RecordType::Of<User>("User")
//         .Field("Name", [](const User& u) { return tmpl::Value::Ref(u.Name); })
//         .Field("IsAdmin", [](const User& u) { return tmpl::Value(u.IsAdmin); });
//     return type;
//   }
//
// and declared where it is used: `template <> const tmpl::RecordType& tmpl::RecordTypeOf<User>();`.
// An accessor may return references into its record: the engine keeps a
// shared record alive while such a reference is in use.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/timeutil/time.h"
#include "platform/tmpl/same.h"

namespace vrn::platform::tmpl {

class Value;
class RecordType;

using List = std::vector<Value>;
class Map;
using Args = std::span<const Value>;
// A template function: takes the evaluated arguments, returns the result and
// fails by throwing (the message becomes part of the execution error).
using Func = std::function<Value(Args)>;
using FuncMap = std::map<std::string, Func, std::less<>>;

// Markup that is trusted: written unescaped where HTML text is expected, and
// escaped like any text everywhere else.
struct HTML {
  std::string text;
};

// The field table of the C++ type T; specialise it once per record type.
template <typename T>
const RecordType& RecordTypeOf();

class Value {
 public:
  enum class Kind : uint8_t {
    Missing,  // no value: what a missing map key yields
    Null,
    Bool,
    Int,
    Double,
    String,
    Time,
    List,
    Map,
    Record,
    HTML,
    Func,
  };

  Value() noexcept : kind_(Kind::Null), i_(0) {}
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept : kind_(Kind::Bool), b_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) noexcept : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(double d) noexcept : kind_(Kind::Double), d_(d) {}
  Value(std::string s);
  Value(std::string_view s);  // copied into one allocation
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(timeutil::Time t) noexcept : kind_(Kind::Time), t_(t) {}
  Value(HTML h);
  Value(List l);
  Value(std::shared_ptr<const List> l);
  Value(std::shared_ptr<List> l) : Value(std::shared_ptr<const List>(std::move(l))) {}
  Value(Map m);
  Value(std::shared_ptr<const Map> m);
  Value(std::shared_ptr<Map> m) : Value(std::shared_ptr<const Map>(std::move(m))) {}
  Value(Func f);
  template <typename T>
    requires std::constructible_from<Value, const T&>
  Value(const std::vector<T>& v) : Value(convertList(v)) {}
  template <typename T>
    requires std::constructible_from<Value, const T&>
  Value(const std::map<std::string, T>& m) : Value(convertMap(m)) {}
  // A record held by shared pointer; a null pointer is a null record of T.
  template <typename T>
    requires(!std::same_as<std::remove_const_t<T>, List> && !std::same_as<std::remove_const_t<T>, Map>)
  Value(std::shared_ptr<T> r) : kind_(Kind::Record), rec_{r.get(), &RecordTypeOf<std::remove_const_t<T>>()} {
    owner_ = std::move(r);
  }

  // A pointer would silently become a bool: say Value::Record(p).
  template <typename T>
  Value(const T*) = delete;

  // References to data that must outlive the render (temporaries refused).
  static Value Ref(std::string_view s) noexcept { return view(Kind::String, s); }
  static Value RefHTML(std::string_view s) noexcept { return view(Kind::HTML, s); }
  static Value Ref(const char* s) noexcept { return view(Kind::String, s); }
  static Value RefHTML(const char* s) noexcept { return view(Kind::HTML, s); }
  static Value Ref(const List& l) noexcept;
  static Value Ref(const Map& m) noexcept;
  static Value Ref(std::string&&) = delete;
  static Value RefHTML(std::string&&) = delete;
  static Value Ref(List&&) = delete;
  static Value Ref(Map&&) = delete;
  template <typename T>
  static Value Record(const T& r) noexcept {
    return record(&r, &RecordTypeOf<T>());
  }
  template <typename T>
  static Value Record(const T&&) = delete;
  // A null pointer is a null record of T.
  template <typename T>
  static Value Record(const T* r) noexcept {
    return record(r, &RecordTypeOf<T>());
  }
  static Value Missing() noexcept;
  // A list of the records of the vector, read where they lie: no list is
  // made and nothing is copied, and the vector must outlive the render.
  template <typename T>
  static Value Records(const std::vector<T>& v) noexcept {
    static_assert(sizeof(T) <= UINT16_MAX, "a record of a record list is at most 64 KiB");
    Value r;
    r.kind_ = Kind::List;
    r.stride_ = static_cast<uint16_t>(sizeof(T));
    r.count_ = static_cast<uint32_t>(v.size());
    r.rec_ = {v.data(), &RecordTypeOf<T>()};
    return r;
  }
  template <typename T>
  static Value Records(const std::vector<T>&&) = delete;

  Kind kind() const noexcept { return kind_; }
  // Null, no value, or a null record.
  bool IsNull() const noexcept;
  // The truth of if, with, and, or and not: false, 0, "", null, no value and
  // empty lists and maps are false; everything else is true.
  bool Truth() const noexcept;
  // "int", "string", "list", a record's type name, ... (for error texts).
  std::string TypeName() const;

  // Each accessor requires the matching kind.
  bool AsBool() const noexcept { return b_; }
  int64_t AsInt() const noexcept { return i_; }
  double AsDouble() const noexcept { return d_; }
  std::string_view AsString() const noexcept { return s_; }  // String and HTML
  timeutil::Time AsTime() const noexcept { return t_; }
  // A list made of values; a list of records read in place (Records) is
  // none: read every list through ListSize and ListAt.
  const List& AsList() const noexcept { return *list_; }
  bool IsRecordList() const noexcept { return kind_ == Kind::List && stride_ != 0; }
  // The length and the elements of a list.
  std::size_t ListSize() const noexcept { return stride_ != 0 ? count_ : list_->size(); }
  Value ListAt(std::size_t i) const noexcept {
    if (stride_ == 0) return (*list_)[i];
    return KeepingAlive(record(static_cast<const char*>(rec_.obj) + i * stride_, rec_.type));
  }
  const Map& AsMap() const noexcept { return *map_; }
  const Func& AsFunc() const noexcept { return *func_; }
  const RecordType& Type() const noexcept { return *rec_.type; }
  const void* RecordPointer() const noexcept { return rec_.obj; }
  // The record as a T, or null when it is none or of another type.
  template <typename T>
  const T* As() const noexcept {
    if (kind_ != Kind::Record || rec_.type != &RecordTypeOf<T>()) return nullptr;
    return static_cast<const T*>(rec_.obj);
  }

  // A value read out of this one (a record field) that may refer into it:
  // it keeps this value's shared data alive.
  Value KeepingAlive(Value part) const {
    if (owner_ && !part.owner_) part.owner_ = owner_;
    return part;
  }

 private:
  struct Rec {
    const void* obj;
    const RecordType* type;
  };
  static Value view(Kind k, std::string_view s) noexcept {
    Value v;
    v.kind_ = k;
    v.s_ = s;
    return v;
  }
  static Value record(const void* obj, const RecordType* type) noexcept {
    Value v;
    v.kind_ = Kind::Record;
    v.rec_ = {obj, type};
    return v;
  }
  template <typename T>
  static List convertList(const std::vector<T>& v) {
    List l;
    l.reserve(v.size());
    for (const auto& x : v) l.emplace_back(x);
    return l;
  }
  template <typename T>
  static Map convertMap(const std::map<std::string, T>& m);

  Kind kind_;
  uint16_t stride_ = 0;  // of a list of records read in place: the size of one record
  uint32_t count_ = 0;   // and their number
  union {
    bool b_;
    int64_t i_;
    double d_;
    std::string_view s_;
    timeutil::Time t_;
    const List* list_;
    const Map* map_;
    const Func* func_;
    Rec rec_;
  };
  std::shared_ptr<const void> owner_;  // keeps the referenced data alive when shared
};

// A map from text to values, in the order of its keys (byte by byte, as
// std::map orders texts). It is kept as one sorted array: the maps of a page
// are small, made once and read many times, and a scan of one array costs
// less than a walk through a tree. Adding a key moves the entries behind it,
// so iterators and references into a map last until it next gains a key.
class Map {
 public:
  using value_type = std::pair<std::string, Value>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  Map() = default;
  // Of equal keys the first is kept, as std::map keeps it.
  Map(std::initializer_list<value_type> entries);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  const_iterator find(std::string_view key) const noexcept {
    if (entries_.size() > 16) return search(key);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)  // most maps: a scan that compares lengths first
      if (detail::SameName(it->first, key)) return it;
    return entries_.end();
  }
  iterator find(std::string_view key) noexcept {
    return begin() + (std::as_const(*this).find(key) - entries_.cbegin());
  }
  bool contains(std::string_view key) const noexcept { return find(key) != end(); }
  std::size_t count(std::string_view key) const noexcept { return contains(key) ? 1 : 0; }
  // The key's value; throws std::out_of_range where it is missing.
  const Value& at(std::string_view key) const;

  // Adds the key with the value made of `args` unless the key is there.
  template <typename K, typename... A>
  std::pair<iterator, bool> emplace(K&& key, A&&... args) {
    const std::string_view k(key);
    const iterator pos = lowerBound(k);
    if (pos != end() && pos->first == k) return {pos, false};
    return {entries_.emplace(pos, std::string(std::forward<K>(key)), Value(std::forward<A>(args)...)), true};
  }
  std::pair<iterator, bool> insert_or_assign(std::string_view key, Value value);
  Value& operator[](std::string_view key) { return emplace(key).first->second; }

 private:
  const_iterator search(std::string_view key) const noexcept;
  iterator lowerBound(std::string_view key) noexcept;

  std::vector<value_type> entries_;
};

template <typename T>
Map Value::convertMap(const std::map<std::string, T>& m) {
  Map r;
  for (const auto& [k, x] : m) r.emplace(k, x);
  return r;
}

// A function whose result depends on nothing but its arguments for as long
// as a set that holds it lives. An action that only calls it with literal
// arguments ({{T "site-name"}}) calls it once, when its template is first
// executed, and then writes the text that call gave, escaped as before.
Func Constant(Func f);

// What Constant wraps its function in; the executor looks for it.
struct ConstantFunc {
  Func f;
  Value operator()(Args args) const { return f(args); }
};

// A function whose result is text that it appends to `out`. Where an action
// writes what it gives ({{provideTimeago .Changed}}), the text goes into a
// buffer that the executor keeps and is escaped from there, so that no value
// is made for it; used anywhere else, it gives its text as a value.
using TextWriter = std::function<void(Args, std::string& out)>;
Func Text(TextWriter f);

// What Text wraps its function in; the executor looks for it.
struct TextFunc {
  TextWriter write;
  Value operator()(Args args) const {
    std::string text;
    write(args, text);
    return Value(std::move(text));
  }
};

// How the engine reads one record type: its fields in table order, and an
// optional JSON writer used where the record lands in a script.
class RecordType {
 public:
  using Getter = std::function<Value(const void*)>;
  using JSONWriter = std::function<void(const void*, std::string&)>;
  struct Field {
    std::string name;
    Getter get;
  };

  template <typename T>
  class Builder;
  template <typename T>
  static Builder<T> Of(std::string name);

  const std::string& Name() const { return name_; }
  const std::vector<Field>& Fields() const { return fields_; }
  const Field* Find(std::string_view name) const;
  // Appends the record's JSON text; without a writer of its own the record
  // is written as an object of its fields in table order.
  bool HasJSONWriter() const { return static_cast<bool>(json_); }
  void WriteJSON(const void* obj, std::string& out) const { json_(obj, out); }

 private:
  RecordType(std::string name, std::vector<Field> fields, JSONWriter json);

  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::size_t> byName_;  // field indexes in name order
  JSONWriter json_;
};

template <typename T>
class RecordType::Builder {
 public:
  explicit Builder(std::string name) : name_(std::move(name)) {}
  template <typename F>
    requires std::is_invocable_r_v<Value, const F&, const T&>
  Builder& Field(std::string name, F get) & {
    fields_.push_back({std::move(name), [get](const void* p) { return Value(get(*static_cast<const T*>(p))); }});
    return *this;
  }
  template <typename F>
    requires std::is_invocable_r_v<Value, const F&, const T&>
  Builder&& Field(std::string name, F get) && {
    return std::move(Field(std::move(name), std::move(get)));
  }
  template <typename F>
    requires std::is_invocable_v<const F&, const T&, std::string&>
  Builder&& JSON(F write) && {
    json_ = [write](const void* p, std::string& out) { write(*static_cast<const T*>(p), out); };
    return std::move(*this);
  }
  operator RecordType() && { return RecordType(std::move(name_), std::move(fields_), std::move(json_)); }

 private:
  std::string name_;
  std::vector<RecordType::Field> fields_;
  JSONWriter json_;
};

template <typename T>
RecordType::Builder<T> RecordType::Of(std::string name) {
  return Builder<T>(std::move(name));
}

}  // namespace vrn::platform::tmpl
