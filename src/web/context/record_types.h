#pragma once
// How a record type is made readable by templates: from the one description
// of its fields, the static Fields visitor that the JSON form uses too, so
// that templates and scripts see the same fields in the same order:
//
//   namespace vrn::web::execution {
//   struct stepSummary {
//     std::string Action;
//     domain::test::Result Result = domain::test::NotAssessed;
//     template <class Self, class Visit>
//     static void Fields(Self& s, Visit& v) { v("Action", s.Action); v("Result", s.Result); }
//   };
//   }
//
//   namespace vrn::platform::tmpl {  // a specialisation lives in the template's namespace
//   template <>
//   const RecordType& RecordTypeOf<web::execution::stepSummary>() {
//     static const RecordType type = web::context::DescribedRecord<web::execution::stepSummary>("stepSummary");
//     return type;
//   }
//   }
//
// with the specialisation declared before its first use, as records.h
// declares those of the domain.
// Field values follow the rules of View (records.h); further fields may be
// chained on: DescribedRecord<T>("T").Field("ID", [](const T& r) { ... }).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/jsonform/jsonform.h"
#include "platform/tmpl/value.h"
#include "web/context/records.h"

namespace vrn::web::context::detail {

// The fields of a record type that does not describe them itself:
// specialised with a static Fields visitor like the records' own.
template <class T>
struct Describe {};

template <class T>
concept SelfDescribed = requires(const T& r, platform::jsonform::FieldProbe& p) { T::Fields(r, p); };
template <class T>
concept Described = requires(const T& r, platform::jsonform::FieldProbe& p) { Describe<T>::Fields(r, p); };

template <class T, class Visit>
void visitFields(const T& r, Visit& v) {
  if constexpr (SelfDescribed<T>) {
    T::Fields(r, v);
  } else {
    Describe<T>::Fields(r, v);
  }
}

template <class T>
struct IsTestMap : std::false_type {};
template <class V, class C, class A>
struct IsTestMap<std::map<domain::id::TestID, V, C, A>> : std::true_type {};

// Writes v in the system's JSON form. The JSON package writes every record
// that describes its own fields; records described here, pointers and maps
// keyed by test are written around it, with the same rules.
template <class V>
void writeJSON(platform::jsonform::Writer& w, const V& v);

struct jsonFields {
  platform::jsonform::Writer& w;
  template <class M>
  void operator()(std::string_view name, const M& member) {
    w.Key(name);
    writeJSON(w, member);
  }
};

template <class V>
void writeJSON(platform::jsonform::Writer& w, const V& v) {
  if constexpr (Described<V>) {
    w.BeginObject();
    jsonFields fields{w};
    Describe<V>::Fields(v, fields);
    w.EndObject();
  } else if constexpr (std::is_pointer_v<V>) {
    if (v) writeJSON(w, *v);
    else w.Null();
  } else if constexpr (IsVector<V>::value) {
    w.BeginArray();
    for (const auto& e : v) writeJSON(w, e);
    w.EndArray();
  } else if constexpr (IsTestMap<V>::value) {
    std::vector<std::pair<std::string_view, const typename V::mapped_type*>> members;
    for (const auto& [k, e] : v) members.emplace_back(KeyText(k), &e);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.BeginObject();
    for (const auto& [k, e] : members) {
      w.Key(k);
      writeJSON(w, *e);
    }
    w.EndObject();
  } else {
    platform::jsonform::WriteValue(w, v);
  }
}

template <class T>
void appendJSON(const T& r, std::string& out) {
  platform::jsonform::Writer w;
  writeJSON(w, r);
  out += w.Text();
}

// The value of the field at one position of the description.
template <class T>
struct fieldAt {
  std::size_t index;

  struct pick {
    std::size_t want;
    std::size_t seen = 0;
    platform::tmpl::Value out;
    template <class M>
    void operator()(std::string_view, const M& member) {
      if (seen++ == want) out = View(member);
    }
  };

  platform::tmpl::Value operator()(const T& r) const {
    pick p{index, 0, {}};
    visitFields(r, p);
    return std::move(p.out);
  }
};

struct fieldNames {
  std::vector<std::string> names;
  template <class M>
  void operator()(std::string_view name, const M&) {
    names.emplace_back(name);
  }
};

}  // namespace vrn::web::context::detail

namespace vrn::web::context {

// The record type of T with its described fields and its JSON form.
template <class T>
platform::tmpl::RecordType::Builder<T> DescribedRecord(std::string name) {
  detail::fieldNames collect;
  detail::visitFields(T{}, collect);
  platform::tmpl::RecordType::Builder<T> b(std::move(name));
  for (std::size_t i = 0; i < collect.names.size(); ++i) b.Field(collect.names[i], detail::fieldAt<T>{i});
  return std::move(b).JSON([](const T& r, std::string& out) { detail::appendJSON(r, out); });
}

}  // namespace vrn::web::context
