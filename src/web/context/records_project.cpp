// Identifiers, users, groups and projects with their parts.

#include <string>
#include <type_traits>

#include "web/context/record_types.h"
#include "web/context/records.h"

namespace vrn::platform::tmpl {

namespace id = domain::id;
namespace project = domain::project;
using web::context::Owned;
using web::context::detail::appendJSON;
using web::context::DescribedRecord;

namespace {

// The names an identifier is made of, from the owner down to its own.
template <class T>
RecordType::Builder<T> idRecord(std::string name) {
  // The builder is a named object because the fields depend on T: the calls below add to it one
  // after the other, and the results they return are dropped.
  RecordType::Builder<T> b(std::move(name));
  b.Field("Owner", [](const T& i) { return Value::Ref(i.Owner()); });
  b.Field("Project", [](const T& i) { return Value::Ref(i.Project()); });
  // is_base_of_v also holds for TestID itself, so this covers TestID and the types derived from
  // it. With if constexpr the branch is dropped for a ProjectID, which therefore needs no Test or
  // IsCase to compile.
  if constexpr (std::is_base_of_v<id::TestID, T>) {
    b.Field("Test", [](const T& i) { return Value::Ref(i.Test()); });
    b.Field("IsCase", [](const T& i) { return Value(i.IsCase()); });
  }
  // A ProtocolID passes this check and the one above, so it ends up with Owner, Project, Test,
  // IsCase, TestVersion and Protocol.
  if constexpr (std::is_base_of_v<id::TestVersionID, T>) {
    b.Field("TestVersion", [](const T& i) { return Value(i.TestVersion()); });
  }
  // Protocol is a data member, not a getter as the names above are, and this check is for the
  // exact type: a type derived from ProtocolID would not get the field.
  if constexpr (std::is_same_v<T, id::ProtocolID>) {
    b.Field("Protocol", [](const T& i) { return Value(i.Protocol); });
  }
  // JSON is called on the builder as an rvalue and ends its use, so new fields have to be added
  // before this line.
  return std::move(b).JSON(appendJSON<T>);
}

}  // namespace

template <>
const RecordType& RecordTypeOf<id::ProjectID>() {
  // Neither test branch of idRecord applies, which leaves Owner and Project, as in "ann/shop".
  static const RecordType type = idRecord<id::ProjectID>("ProjectID");
  return type;
}

template <>
const RecordType& RecordTypeOf<id::TestID>() {
  static const RecordType type = idRecord<id::TestID>("TestID");
  return type;
}

template <>
const RecordType& RecordTypeOf<id::TestVersionID>() {
  static const RecordType type = idRecord<id::TestVersionID>("TestVersionID");
  return type;
}

template <>
const RecordType& RecordTypeOf<id::ProtocolID>() {
  static const RecordType type = idRecord<id::ProtocolID>("ProtocolID");
  return type;
}

template <>
const RecordType& RecordTypeOf<domain::user::User>() {
  using domain::user::User;
  // The ID of a user is the name as plain text and not an identifier record, so a template cannot
  // go on to .ID.Owner as it can with a project.
  static const RecordType type =
      DescribedRecord<User>("User").Field("ID", [](const User& u) { return Value::Ref(u.Name); });
  return type;
}

template <>
const RecordType& RecordTypeOf<domain::group::Group>() {
  using domain::group::Group;
  // As with users, ID repeats Name: the group "team" shows "team" for both.
  static const RecordType type =
      DescribedRecord<Group>("Group").Field("ID", [](const Group& g) { return Value::Ref(g.Name); });
  return type;
}

template <>
const RecordType& RecordTypeOf<project::Variant>() {
  static const RecordType type = DescribedRecord<project::Variant>("Variant");
  return type;
}

template <>
const RecordType& RecordTypeOf<project::Version>() {
  static const RecordType type = DescribedRecord<project::Version>("Version");
  return type;
}

template <>
const RecordType& RecordTypeOf<project::Label>() {
  static const RecordType type = DescribedRecord<project::Label>("Label");
  return type;
}

template <>
const RecordType& RecordTypeOf<project::Permissions>() {
  // Templates reach the permissions through a role, as in .Permissions.Execute, and get true or
  // false.
  static const RecordType type = DescribedRecord<project::Permissions>("Permissions");
  return type;
}

template <>
const RecordType& RecordTypeOf<project::Role>() {
  static const RecordType type = DescribedRecord<project::Role>("Role");
  return type;
}

template <>
const RecordType& RecordTypeOf<project::UserMembership>() {
  // A project keeps its members by user name, so a template looks one up with index and then reads
  // User, Role and MemberSince.
  static const RecordType type = DescribedRecord<project::UserMembership>("UserMembership");
  return type;
}

// Field by field in the order of Project::Fields, which would read every
// part of a project read in part to show any one field.
template <>
const RecordType& RecordTypeOf<project::Project>() {
  using project::Project;
  using web::context::View;
  // Versions, Labels, UserMembers and Roles are getters called inside the lambdas, so a part is
  // fetched when a template asks for that field and not when the type is built. A new entry in
  // Project::Fields needs a Field here at the same place, with ID kept last; the tests compare the
  // two lists.
  static const RecordType type =
      RecordType::Of<Project>("Project")
          .Field("Name", [](const Project& p) { return View(p.Name); })
          .Field("Description", [](const Project& p) { return View(p.Description); })
          .Field("Image", [](const Project& p) { return View(p.Image); })
          .Field("Visibility", [](const Project& p) { return View(p.Visibility); })
          .Field("CreationDate", [](const Project& p) { return View(p.CreationDate); })
          .Field("Owner", [](const Project& p) { return View(p.Owner); })
          .Field("Token", [](const Project& p) { return View(p.Token); })
          .Field("Versions", [](const Project& p) { return View(p.Versions()); })
          .Field("Labels", [](const Project& p) { return View(p.Labels()); })
          .Field("UserMembers", [](const Project& p) { return View(p.UserMembers()); })
          .Field("Roles", [](const Project& p) { return View(p.Roles()); })
          .Field("ID", [](const Project& p) { return Owned(p.ID()); })
          .JSON([](const Project& p, std::string& out) { appendJSON(p, out); });
  return type;
}

}  // namespace vrn::platform::tmpl
