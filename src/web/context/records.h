#pragma once
// The domain records as templates read them. Every record type below has a
// field table under the names the domain gives its fields, in the domain's
// order, and writes itself in the system's one JSON form (platform/jsonform)
// where a template places it in a script. Operations without arguments that
// pages read are offered as fields of the same name: "ID" of users, groups,
// projects, tests, versions and protocols, "ItemName" of tests,
// "CountIncludedSteps" of sequence versions, "GetNeededTime" and "IsFinished"
// of case protocols, the readings of durations ("Hours", "GetMinuteInHour",
// ..., and "ConvertToHHMMSS" with its whole "Hours", "Minutes" and "Seconds"), "GetTaskUndone" and "GetTaskDone" of task lists (the items) and
// "GetExpirationDateForDatePicker" and "IsGlobalMessageActive" (as of the
// moment it is read) of the system settings.
//
// How field values appear: texts, numbers, truth values and times as such;
// enumerations (visibility, results, task kinds) as their numbers; the names
// of actors and roles as texts; lists and maps as lists and maps (maps keyed
// by actor, role or test are keyed by that name); an empty optional record
// or a null pointer as a null record of its type.
//
// A handler hands records to the page context in one of three ways:
//
//   ctx.With("Project", project);                      // a std::shared_ptr: kept alive by the context
//   ctx.With("TestCaseVersion", context::View(*version)); // a reference: must outlive the render
//   ctx.With("SequenceInfo", context::Owned(info));    // a copy the context keeps
//
// View works on any domain value: a record, a list or map of them, an
// identifier, a text. Its references point into the value, which the caller
// keeps alive until PrintTmpl has returned.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/dashboard/dashboard.h"
#include "domain/duration/duration.h"
#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/modal/modal.h"
#include "domain/project/permissions.h"
#include "domain/project/project.h"
#include "domain/system/system.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/jsonform/jsonform.h"
#include "platform/timeutil/time.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl {

template <>
const RecordType& RecordTypeOf<domain::id::ProjectID>();
template <>
const RecordType& RecordTypeOf<domain::id::TestID>();
template <>
const RecordType& RecordTypeOf<domain::id::TestVersionID>();
template <>
const RecordType& RecordTypeOf<domain::id::ProtocolID>();

template <>
const RecordType& RecordTypeOf<domain::user::User>();
template <>
const RecordType& RecordTypeOf<domain::group::Group>();

template <>
const RecordType& RecordTypeOf<domain::project::Variant>();
template <>
const RecordType& RecordTypeOf<domain::project::Version>();
template <>
const RecordType& RecordTypeOf<domain::project::Label>();
template <>
const RecordType& RecordTypeOf<domain::project::Permissions>();
template <>
const RecordType& RecordTypeOf<domain::project::Role>();
template <>
const RecordType& RecordTypeOf<domain::project::UserMembership>();
template <>
const RecordType& RecordTypeOf<domain::project::Project>();

template <>
const RecordType& RecordTypeOf<domain::duration::Duration>();
template <>
const RecordType& RecordTypeOf<domain::duration::Duration::HHMMSS>();
template <>
const RecordType& RecordTypeOf<domain::test::Step>();
template <>
const RecordType& RecordTypeOf<domain::test::Precondition>();
template <>
const RecordType& RecordTypeOf<domain::test::CaseVersion>();
template <>
const RecordType& RecordTypeOf<domain::test::Case>();
template <>
const RecordType& RecordTypeOf<domain::test::SequenceInfo>();
template <>
const RecordType& RecordTypeOf<domain::test::SequenceVersion>();
template <>
const RecordType& RecordTypeOf<domain::test::Sequence>();
template <>
const RecordType& RecordTypeOf<domain::test::StepExecutionProtocol>();
template <>
const RecordType& RecordTypeOf<domain::test::PreconditionResult>();
template <>
const RecordType& RecordTypeOf<domain::test::CaseExecutionProtocol>();
template <>
const RecordType& RecordTypeOf<domain::test::SequenceExecutionProtocol>();

template <>
const RecordType& RecordTypeOf<domain::comment::Comment>();
template <>
const RecordType& RecordTypeOf<domain::task::ItemReference>();
template <>
const RecordType& RecordTypeOf<domain::task::Item>();
template <>
const RecordType& RecordTypeOf<domain::task::List>();
template <>
const RecordType& RecordTypeOf<domain::system::SystemSettings>();
template <>
const RecordType& RecordTypeOf<domain::modal::DeleteMessage>();

template <>
const RecordType& RecordTypeOf<domain::dashboard::CaseResult>();
template <>
const RecordType& RecordTypeOf<domain::dashboard::DashboardElement>();
template <>
const RecordType& RecordTypeOf<domain::dashboard::Dashboard>();
template <>
const RecordType& RecordTypeOf<domain::dashboard::SequenceResult>();
template <>
const RecordType& RecordTypeOf<domain::dashboard::DashboardElement_Sequences>();
template <>
const RecordType& RecordTypeOf<domain::dashboard::Dashboard_Sequences>();

}  // namespace vrn::platform::tmpl

namespace vrn::web::context {

template <class V>
platform::tmpl::Value View(const V& v);

namespace detail {

using platform::jsonform::IsMap;
using platform::jsonform::IsOptional;
using platform::jsonform::IsVector;

// Values that are shown as they are rather than as records.
template <class V>
inline constexpr bool kPlain =
    std::is_arithmetic_v<V> || std::is_enum_v<V> || std::is_same_v<V, std::string> ||
    std::is_same_v<V, platform::timeutil::Time> || std::is_same_v<V, domain::id::ActorID> ||
    std::is_same_v<V, domain::project::RoleName>;

// Values that View shows as records.
template <class V>
inline constexpr bool kRecord = !kPlain<V> && !std::is_pointer_v<V> && !IsOptional<V>::value && !IsVector<V>::value &&
                                !IsMap<V>::value;

// The text under which a map entry is found.
inline const std::string& KeyText(const std::string& k) { return k; }
inline const std::string& KeyText(const domain::id::ActorID& k) { return k.Actor(); }
inline const std::string& KeyText(const domain::project::RoleName& k) { return k.String(); }
// Maps keyed by test hold the tests of one project and kind, whose names differ.
inline const std::string& KeyText(const domain::id::TestID& k) { return k.Test(); }

// A record, or a null record of its type; any other value, or null.
template <class V>
platform::tmpl::Value ViewPointer(const V* p) {
  if constexpr (kPlain<V> || IsVector<V>::value || IsMap<V>::value) {
    return p ? View(*p) : platform::tmpl::Value();
  } else {
    return platform::tmpl::Value::Record(p);
  }
}

}  // namespace detail

template <class V>
platform::tmpl::Value View(const V& v) {
  namespace tmpl = platform::tmpl;
  if constexpr (std::is_same_v<V, bool>) {
    return tmpl::Value(v);
  } else if constexpr (std::is_enum_v<V>) {
    return tmpl::Value(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<V>) {
    return tmpl::Value(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    return tmpl::Value(static_cast<double>(v));
  } else if constexpr (std::is_same_v<V, std::string>) {
    return tmpl::Value::Ref(v);
  } else if constexpr (std::is_same_v<V, platform::timeutil::Time>) {
    return tmpl::Value(v);
  } else if constexpr (std::is_same_v<V, domain::id::ActorID> || std::is_same_v<V, domain::project::RoleName>) {
    return tmpl::Value::Ref(detail::KeyText(v));
  } else if constexpr (std::is_pointer_v<V>) {
    return detail::ViewPointer(v);
  } else if constexpr (detail::IsOptional<V>::value) {
    return detail::ViewPointer(v ? &*v : nullptr);
  } else if constexpr (detail::IsVector<V>::value) {
    if constexpr (detail::kRecord<typename V::value_type>) {
      return tmpl::Value::Records(v);  // the records where they lie: no list is made
    } else {
      tmpl::List l;
      l.reserve(v.size());
      for (const auto& e : v) l.push_back(View(e));
      return tmpl::Value(std::move(l));
    }
  } else if constexpr (detail::IsMap<V>::value) {
    tmpl::Map m;
    for (const auto& [k, e] : v) m.emplace(detail::KeyText(k), View(e));
    return tmpl::Value(std::move(m));
  } else {
    return tmpl::Value::Record(v);
  }
}

// A copy of the record that the value keeps alive.
template <class T>
platform::tmpl::Value Owned(T record) {
  return platform::tmpl::Value(std::make_shared<const T>(std::move(record)));
}

}  // namespace vrn::web::context
