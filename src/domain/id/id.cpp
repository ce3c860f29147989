/*
 * Turns identifiers into log texts and checks them before an object is made. Each DebugString
 * below an actor wraps the text of the level above, so the texts nest. Validate for a name asks
 * the checker about a trimmed copy and then applies the name rules; Validate for a number tests
 * the range before it asks. Refusals leave as exceptions, so a normal return means the identifier
 * passed.
 */
#include "domain/id/id.h"
#include "domain/id/names.h"
#include "domain/id/refusal.h"
#include "platform/text/text.h"

namespace vrn::domain::id {
namespace {

using platform::text::Trim;

[[noreturn]] void refuseExisting(const std::string& debugForm) {
  Refuse(400, "Invalid name", "The given name already exists.",
         "The name, sent by the client, already exists. ID: " + debugForm);
}

}  // namespace

std::string ProjectID::DebugString() const {
  return "{ActorID:" + ActorID::DebugString() + " project:" + project_ + "}";
}

std::string TestID::DebugString() const {
  return "{ProjectID:" + ProjectID::DebugString() + " test:" + test_ + " isCase:" + (isCase_ ? "true" : "false") + "}";
}

std::string TestVersionID::DebugString() const {
  return "{TestID:" + TestID::DebugString() + " testVersion:" + std::to_string(testVersion_) + "}";
}

std::string ProtocolID::DebugString() const {
  return "{TestVersionID:" + TestVersionID::DebugString() + " Protocol:" + std::to_string(Protocol) + "}";
}

// New names are checked as they will be stored: without surrounding white space.
void ActorID::Validate(const ActorExistenceChecker& checker) const {
  // The trimmed copy is dropped afterwards and this identifier keeps its spaces, so code that
  // stores the name must trim too, as NewGroup does.
  const ActorID trimmed(Trim(name_));
  if (checker.Exists(trimmed)) refuseExisting(trimmed.DebugString());
  CheckNewName(trimmed.Actor(), NameKind::Group);
}

void ProjectID::Validate(const ProjectExistenceChecker& checker) const {
  // Passing *this keeps only its ActorID part; the owner goes in untrimmed.
  const ProjectID trimmed(*this, Trim(project_));
  if (checker.Exists(trimmed)) refuseExisting(trimmed.DebugString());
  CheckNewName(trimmed.Project(), NameKind::Project);
}

void TestID::Validate(const TestExistenceChecker& checker) const {
  const TestID trimmed(*this, Trim(test_), isCase_);
  if (checker.Exists(trimmed)) refuseExisting(trimmed.DebugString());
  // The kind selects the reserved words: "info" is free for a case but refused for a sequence.
  CheckNewName(trimmed.Test(), isCase_ ? NameKind::Case : NameKind::Sequence);
}

void TestVersionID::Validate(const TestVersionExistenceChecker& checker) const {
  if (testVersion_ < 1) {
    Refuse(400, "Invalid VersionNr", "The given VersionNr is null or negative, but shouldn't.",
           "The VersionNr, send by the client, is null or negative, but shouldn't..");
  }
  if (checker.Exists(*this)) refuseExisting(DebugString());
}

void ProtocolID::Validate(const ProtocolExistenceChecker& checker) const {
  if (Protocol < 1) {
    Refuse(400, "Invalid ProtocolNr", "The given ProtocolNr is null or negative, but shouldn't.",
           "The ProtocolNr, send by the client, is null or negative, but shouldn't..");
  }
  // Only the protocol number is checked; the version and the names above it are taken as given.
  if (checker.Exists(*this)) refuseExisting(DebugString());
}

}  // namespace vrn::domain::id
