#pragma once
// The one JSON form of the system's records, written and read in one place.
//
// Writing: a record is an object with one member per field, in the order the
// record describes them; map members are sorted by key bytes; "<", ">" and "&"
// are written as \u003c, \u003e and \u0026 so that the text can sit inside a
// page; an empty list or map is [] or {} (a writer may be told to write an
// empty list as null instead), and an absent value (an empty std::optional)
// is null; times are RFC 3339 texts; enums are numbers.
//
// Reading: object members are matched to fields by exact name first and then
// without regard to letter case; members that match no field are ignored; a
// field without a member, or with null, keeps the value it had (null empties
// a list, a map or an optional); of two members that name one field the later
// wins; every value
// must have the JSON type of its field, or the whole read fails with an Error
// that names the place ("Cases[0].Name: expected a string, found a number").
//
// A record type takes part by describing its fields once, for both directions
// (Self is the record when it is read and the const record when it is written):
//
//   struct Step {
//     std::string Action;
//     int Index = 0;
//     template <class Self, class Visit>
//     static void Fields(Self& s, Visit& v) { v("Action", s.Action); v("Index", s.Index); }
//   };
//
// A group of fields is flattened into its record by visiting its fields with
// the same visitor.
//
// A type with a form of its own declares, in its own namespace (they are found
// by argument-dependent lookup),
//   void WriteJSON(jsonform::Writer& w, const T& v);
//   void ReadJSON(const jsonform::Node& n, T& v);
// and a map key type other than std::string declares
//   std::string JSONKey(const K& k);  void ReadJSONKey(std::string_view text, K& k);

#include "platform/timeutil/time.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vrn::platform::jsonform {

// A document that cannot be read into the wanted type.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a writer writes a list without elements. Null is the form of the
// records as the stores hand them out, which the page scripts and the
// project files are written against.
enum class EmptyList { Array, Null };

// Builds compact JSON text; commas and colons are placed by itself.
class Writer {
 public:
  explicit Writer(EmptyList emptyList = EmptyList::Array) : emptyList_(emptyList) {}

  EmptyList EmptyLists() const { return emptyList_; }
  void Null();
  void Bool(bool b);
  void Int(int64_t n);
  void Uint(uint64_t n);
  void String(std::string_view s);  // invalid UTF-8 is written as U+FFFD
  void BeginObject();
  void Key(std::string_view key);
  void EndObject();
  void BeginArray();
  void EndArray();

  template <class T>
  void Field(std::string_view key, const T& value);

  const std::string& Text() const { return out_; }
  std::string Take() && { return std::move(out_); }
  // Forgets the text of a value written whole, keeping its memory for the
  // next one.
  void Clear() { out_.clear(); }

 private:
  void beforeValue();
  void quoted(std::string_view s);

  EmptyList emptyList_;
  std::string out_;
  std::vector<bool> hasMembers_;  // one entry per open object or array
  bool afterKey_ = false;
};

// One value of a parsed document, with its place in the document for errors.
// A Node refers to its parent: use it only while the parent is alive.
class Node {
 public:
  Node(const nlohmann::ordered_json& value, const Node* parent, std::string_view key, std::size_t index);

  bool IsNull() const;
  bool IsArray() const;
  bool IsString() const;

  // Each reads the value as that type or fails with an Error.
  bool Bool() const;
  int64_t Int(int64_t min, int64_t max) const;
  uint64_t Uint(uint64_t max) const;
  const std::string& String() const;
  timeutil::Time RFC3339Time() const;

  // Objects: members in document order. Arrays: elements.
  std::size_t Size() const;
  std::string_view Key(std::size_t i) const;
  Node Member(std::size_t i) const;
  Node Element(std::size_t i) const;

  void ExpectObject() const;
  void ExpectArray() const;
  // Throws an Error naming this node's place and the problem.
  [[noreturn]] void Fail(std::string_view problem) const;
  // "Cases[0].Name"; the empty text for the document itself.
  std::string Path() const;

 private:
  std::string found() const;

  const nlohmann::ordered_json* value_;
  const Node* parent_;
  std::string_view key_;  // empty for array elements and the root
  std::size_t index_;
};

// Key matching of record fields: equal bytes, or equal under Unicode simple
// case folding (field names are ASCII, so the Kelvin sign matches "k").
bool EqualFold(std::string_view key, std::string_view field);

template <class T>
void WriteValue(Writer& w, const T& v);
template <class T>
void ReadValue(const Node& n, T& v);

// The containers that have a form of their own (null or the value, an
// array, an object), for code that tells values apart the same way.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

// A visitor of fields that does nothing: whether a type's Fields accepts it
// tells whether the type describes its fields.
struct FieldProbe {
  template <class V>
  void operator()(std::string_view, V&) {}
};

namespace detail {

template <class T>
concept OwnWrite = requires(Writer& w, const T& v) { WriteJSON(w, v); };
template <class T>
concept OwnRead = requires(const Node& n, T& v) { ReadJSON(n, v); };

template <class T>
concept Described = requires(T& r, FieldProbe& p) { std::remove_const_t<T>::Fields(r, p); };

template <class T>
inline constexpr bool kUnsupported = false;

struct FieldWriter {
  Writer& w;
  template <class V>
  void operator()(std::string_view name, const V& value) {
    w.Field(name, value);
  }
};

struct FieldReader {
  std::string_view key;
  const Node& value;
  bool fold;
  bool done = false;
  template <class V>
  void operator()(std::string_view name, V& field) {
    if (done) return;
    if (fold ? EqualFold(key, name) : key == name) {
      done = true;
      ReadValue(value, field);
    }
  }
};

template <class K>
std::string keyText(const K& k) {
  if constexpr (std::is_convertible_v<const K&, std::string_view>) {
    return std::string(std::string_view(k));
  } else {
    return JSONKey(k);
  }
}

template <class K>
void readKey(std::string_view text, K& k) {
  if constexpr (std::is_same_v<K, std::string>) {
    k = std::string(text);
  } else {
    ReadJSONKey(text, k);
  }
}

}  // namespace detail

template <class T>
void Writer::Field(std::string_view key, const T& value) {
  Key(key);
  WriteValue(*this, value);
}

template <class T>
void WriteValue(Writer& w, const T& v) {
  if constexpr (detail::OwnWrite<T>) {
    WriteJSON(w, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    if constexpr (std::is_signed_v<U>) w.Int(static_cast<int64_t>(v));
    else w.Uint(static_cast<uint64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) w.Int(v);
    else w.Uint(v);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, timeutil::Time>) {
    w.String(v.RFC3339());
  } else if constexpr (IsOptional<T>::value) {
    if (v) WriteValue(w, *v);
    else w.Null();
  } else if constexpr (IsVector<T>::value) {
    if (v.empty() && w.EmptyLists() == EmptyList::Null) return w.Null();
    w.BeginArray();
    for (const auto& e : v) WriteValue(w, e);
    w.EndArray();
  } else if constexpr (IsMap<T>::value) {
    std::vector<std::pair<std::string, const typename T::mapped_type*>> members;
    members.reserve(v.size());
    for (const auto& [k, e] : v) members.emplace_back(detail::keyText(k), &e);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    w.BeginObject();
    for (const auto& [k, e] : members) w.Field(k, *e);
    w.EndObject();
  } else if constexpr (detail::Described<const T>) {
    w.BeginObject();
    detail::FieldWriter fields{w};
    T::Fields(v, fields);
    w.EndObject();
  } else {
    static_assert(detail::kUnsupported<T>, "no JSON form for this type");
  }
}

template <class T>
void ReadValue(const Node& n, T& v) {
  if constexpr (detail::OwnRead<T>) {
    ReadJSON(n, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!n.IsNull()) v = n.Bool();
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    if (n.IsNull()) return;
    if constexpr (std::is_signed_v<U>) {
      v = static_cast<T>(n.Int(std::numeric_limits<U>::min(), std::numeric_limits<U>::max()));
    } else {
      v = static_cast<T>(n.Uint(std::numeric_limits<U>::max()));
    }
  } else if constexpr (std::is_integral_v<T>) {
    if (n.IsNull()) return;
    if constexpr (std::is_signed_v<T>) {
      v = static_cast<T>(n.Int(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
      v = static_cast<T>(n.Uint(std::numeric_limits<T>::max()));
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!n.IsNull()) v = n.String();
  } else if constexpr (std::is_same_v<T, timeutil::Time>) {
    if (!n.IsNull()) v = n.RFC3339Time();
  } else if constexpr (IsOptional<T>::value) {
    if (n.IsNull()) {
      v.reset();
      return;
    }
    v.emplace();
    ReadValue(n, *v);
  } else if constexpr (IsVector<T>::value) {
    v.clear();
    if (n.IsNull()) return;
    n.ExpectArray();
    v.resize(n.Size());
    for (std::size_t i = 0; i < v.size(); ++i) ReadValue(n.Element(i), v[i]);
  } else if constexpr (IsMap<T>::value) {
    v.clear();
    if (n.IsNull()) return;
    n.ExpectObject();
    for (std::size_t i = 0; i < n.Size(); ++i) {
      typename T::key_type k;
      detail::readKey(n.Key(i), k);
      typename T::mapped_type e{};
      ReadValue(n.Member(i), e);
      v.insert_or_assign(std::move(k), std::move(e));
    }
  } else if constexpr (detail::Described<T>) {
    if (n.IsNull()) return;
    n.ExpectObject();
    for (std::size_t i = 0; i < n.Size(); ++i) {
      const Node member = n.Member(i);
      detail::FieldReader exact{n.Key(i), member, false};
      T::Fields(v, exact);
      if (exact.done) continue;
      detail::FieldReader folded{n.Key(i), member, true};
      T::Fields(v, folded);
    }
  } else {
    static_assert(detail::kUnsupported<T>, "no JSON form for this type");
  }
}

// The JSON text of a value.
template <class T>
std::string Write(const T& v, EmptyList emptyList = EmptyList::Array) {
  Writer w(emptyList);
  WriteValue(w, v);
  return std::move(w).Take();
}

// The compact JSON text (as Write makes it) laid out for people: each
// member and element on a line of its own, indented by one unit per level
// of nesting, a blank after each colon; an empty object or array stays
// "{}" or "[]". No newline follows the last closing bracket. Text inside
// strings is left as it is. The text must be one valid JSON value.
std::string Indent(std::string_view compact, std::string_view unit);

// Indent for a compact text that comes in parts (a long document written as
// it is read): the parts laid out one after the other give the bytes that
// Indent gives their concatenation, wherever the text is cut.
class Indenter {
 public:
  explicit Indenter(std::string_view unit) : unit_(unit) {}
  // Appends the layout of the next part to out. An opening bracket at its
  // end waits for the next character, which tells whether it stays shut.
  void Add(std::string_view compact, std::string& out);
  // After the last part.
  void Finish(std::string& out);

 private:
  void newline(std::string& out) const;

  std::string unit_;
  std::size_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  char open_ = 0;  // an opening bracket whose next character is still to come
};

// Arrays and objects nested deeper than this are refused before any of them
// is built; no record of the system comes near it.
inline constexpr int kMaxDepth = 64;

// The first JSON value of the text; what follows it is not looked at. Throws
// Error for text that does not begin with a JSON value and for nesting
// deeper than kMaxDepth.
nlohmann::ordered_json ParseFirstValue(std::string_view text);

// Calls read with the root node of the text's first JSON value
// (ParseFirstValue); throws Error.
void ReadDocument(std::string_view text, void (*read)(const Node&, void*), void* target);

// Reads text into v (which should hold its zero value); throws Error.
template <class T>
void Read(std::string_view text, T& v) {
  ReadDocument(
      text, [](const Node& n, void* target) { ReadValue(n, *static_cast<T*>(target)); }, &v);
}

template <class T>
T Read(std::string_view text) {
  T v{};
  Read(text, v);
  return v;
}

}  // namespace vrn::platform::jsonform
