#pragma once
// The identifiers by which the system names its objects: actors (users and
// groups, one name space), projects, tests (cases and sequences), test
// versions and execution protocols. Each is a plain value made of the names
// above it, so it can be built from a request path without the database, and
// each one contains the one before it and answers its accessors. Names are
// byte strings compared exactly.
//
// Validate checks an identifier of an object about to be created or renamed:
// the name must not exist yet (asked through an existence checker, whose
// exceptions pass unchanged) and must follow the name rules (names.h). A
// refusal is thrown as a handler error (refusal.h).

#include "platform/jsonform/jsonform.h"

#include <compare>
#include <string>
#include <string_view>
#include <utility>

namespace vrn::domain::id {

class ActorID;
class ProjectID;
class TestID;
class TestVersionID;
class ProtocolID;

// Met by the stores; each answers whether an object of that identifier exists.
class ActorExistenceChecker {
 public:
  virtual ~ActorExistenceChecker() = default;
  virtual bool Exists(const ActorID& id) const = 0;
};
class ProjectExistenceChecker {
 public:
  virtual ~ProjectExistenceChecker() = default;
  virtual bool Exists(const ProjectID& id) const = 0;
};
// The caller picks the store of cases or of sequences by the kind of test.
class TestExistenceChecker {
 public:
  virtual ~TestExistenceChecker() = default;
  virtual bool Exists(const TestID& id) const = 0;
};
class TestVersionExistenceChecker {
 public:
  virtual ~TestVersionExistenceChecker() = default;
  virtual bool Exists(const TestVersionID& id) const = 0;
};
class ProtocolExistenceChecker {
 public:
  virtual ~ProtocolExistenceChecker() = default;
  virtual bool Exists(const ProtocolID& id) const = 0;
};

// The name of a user or of a group.
class ActorID {
 public:
  ActorID() = default;
  explicit ActorID(std::string name) : name_(std::move(name)) {}

  const std::string& Actor() const { return name_; }
  // The identifier with its field names, as log texts show it: the bare name.
  std::string DebugString() const { return name_; }

  // For a new group name.
  void Validate(const ActorExistenceChecker& checker) const;

  friend bool operator==(const ActorID&, const ActorID&) = default;
  friend std::strong_ordering operator<=>(const ActorID&, const ActorID&) = default;

 private:
  std::string name_;
};

// A project, named by its owner and its name.
class ProjectID : public ActorID {
 public:
  ProjectID() = default;
  ProjectID(ActorID owner, std::string project) : ActorID(std::move(owner)), project_(std::move(project)) {}

  const std::string& Owner() const { return Actor(); }
  const std::string& Project() const { return project_; }
  // {ActorID:O project:P}
  std::string DebugString() const;

  // For a new project.
  void Validate(const ProjectExistenceChecker& checker) const;

  friend bool operator==(const ProjectID&, const ProjectID&) = default;
  friend std::strong_ordering operator<=>(const ProjectID&, const ProjectID&) = default;

 private:
  std::string project_;
};

// A test case (isCase true) or test sequence of a project, by name.
class TestID : public ProjectID {
 public:
  TestID() = default;
  TestID(ProjectID project, std::string test, bool isCase)
      : ProjectID(std::move(project)), test_(std::move(test)), isCase_(isCase) {}

  const std::string& Test() const { return test_; }
  bool IsCase() const { return isCase_; }
  // {ProjectID:{ActorID:O project:P} test:T isCase:B}
  std::string DebugString() const;

  // For a new case or sequence, a duplicate, or the new name of a renamed one.
  void Validate(const TestExistenceChecker& checker) const;

  friend bool operator==(const TestID&, const TestID&) = default;
  friend std::strong_ordering operator<=>(const TestID&, const TestID&) = default;

 private:
  std::string test_;
  bool isCase_ = false;
};

// One version of a test; versions are numbered from 1.
class TestVersionID : public TestID {
 public:
  TestVersionID() = default;
  TestVersionID(TestID test, int testVersion) : TestID(std::move(test)), testVersion_(testVersion) {}

  int TestVersion() const { return testVersion_; }
  // {TestID:{...} testVersion:N}
  std::string DebugString() const;

  void Validate(const TestVersionExistenceChecker& checker) const;

  friend bool operator==(const TestVersionID&, const TestVersionID&) = default;
  friend std::strong_ordering operator<=>(const TestVersionID&, const TestVersionID&) = default;

 private:
  int testVersion_ = 0;
};

// One execution protocol of a test version; protocols are numbered from 1.
class ProtocolID : public TestVersionID {
 public:
  ProtocolID() = default;
  ProtocolID(TestVersionID testVersion, int protocol) : TestVersionID(std::move(testVersion)), Protocol(protocol) {}

  // {TestVersionID:{...} Protocol:M}
  std::string DebugString() const;

  void Validate(const ProtocolExistenceChecker& checker) const;

  friend bool operator==(const ProtocolID&, const ProtocolID&) = default;
  friend std::strong_ordering operator<=>(const ProtocolID&, const ProtocolID&) = default;

  int Protocol = 0;
};

inline ProjectID NewProjectID(ActorID owner, std::string project) {
  return ProjectID(std::move(owner), std::move(project));
}
inline TestID NewTestID(ProjectID project, std::string test, bool isCase) {
  return TestID(std::move(project), std::move(test), isCase);
}
inline TestVersionID NewTestVersionID(TestID test, int testVersion) {
  return TestVersionID(std::move(test), testVersion);
}

// JSON forms. An actor is its name as a text (also as a map key). A project
// or test id inside a record carries only its owner: {"ActorID":"O"}. A test
// version or protocol id is an object of texts: "Owner", "Project",
// ("Protocol",) "Test", "TestVersion" and "isCase" ("true"/"false"); reading
// one needs a truth value for "isCase" and integers for the numbers.
void WriteJSON(platform::jsonform::Writer& w, const ActorID& id);
void ReadJSON(const platform::jsonform::Node& n, ActorID& id);
std::string JSONKey(const ActorID& id);
void ReadJSONKey(std::string_view text, ActorID& id);
void WriteJSON(platform::jsonform::Writer& w, const ProjectID& id);
void ReadJSON(const platform::jsonform::Node& n, ProjectID& id);
void WriteJSON(platform::jsonform::Writer& w, const TestID& id);
void ReadJSON(const platform::jsonform::Node& n, TestID& id);
void WriteJSON(platform::jsonform::Writer& w, const TestVersionID& id);
void ReadJSON(const platform::jsonform::Node& n, TestVersionID& id);
void WriteJSON(platform::jsonform::Writer& w, const ProtocolID& id);
void ReadJSON(const platform::jsonform::Node& n, ProtocolID& id);

}  // namespace vrn::domain::id
