#pragma once
// The failures that the stores and the domain can meet, by kind. Every layer
// below the handlers raises them and tests them by kind; this package knows
// nothing of what the client sees. The one table that turns a kind into an
// answer (status, title, message) is web/errors' AnswerTo, which the router
// and errors::Handle use for whatever escapes a handler.
//
//   throw failure::Failure(failure::Kind::NotFound, "no test case with name \"Login\"",
//                          failure::Subject::TestCase);
//   ...
//   if (failure::KindOf(e) == failure::Kind::NotFound) ...
//
// The log text is for the log alone: it may hold names that users chose.
// What the client reads comes from the kind and the subject, which are ours.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::failure {

enum class Kind {
  // A failure of ours, or one we do not know: the generic 500 page.
  Internal,
  // What the operation must reach is not stored (anymore).
  NotFound,
  // The test no longer bears the name the write read it under.
  RenamedMeanwhile,
  // The new name belongs to another object of its kind.
  NameTaken,
  // The e-mail address belongs to another account.
  AddressTaken,
  // The edit started from a version that is no longer the newest.
  StaleVersion,
  // Other records keep the object (sequences that list a case): it stays.
  Held,
  // A record that belongs to another already (a case run of another
  // sequence run).
  Tied,
  // A value the store cannot take as it was sent (a password too long, an
  // image that is none).
  Invalid,
  // The object holds as much as it may: the write would take it beyond a
  // limit (the comments of a test). The one name says the limit reached.
  Full,
  // The disk or the database is full.
  OutOfSpace,
  // The database stayed locked by other writers for longer than we wait.
  Busy,
};

// What a failure concerns, so that its answer can name it.
enum class Subject {
  None,
  TestCase,
  TestSequence,
  // The sequence of a write or one of the cases the write lists in it.
  SequenceOrListedCase,
  Project,
  Label,
  SUTVersion,
  Comment,
  Protocol,
  Task,
  User,
  Group,
  Role,
  Image,
  Upload,
};

class Failure : public std::runtime_error {
 public:
  // A failure of ours.
  explicit Failure(const std::string& log) : Failure(Kind::Internal, log) {}
  Failure(Kind kind, const std::string& log, Subject subject = Subject::None, std::vector<std::string> names = {})
      : std::runtime_error(log), kind_(kind), subject_(subject), names_(std::move(names)) {}

  Kind kind() const { return kind_; }
  Subject subject() const { return subject_; }
  // The names the answer lists, such as the sequences that keep a case.
  const std::vector<std::string>& names() const { return names_; }

 protected:
  // For failures that stand for the first of several (a rolled-back
  // operation and its rollback).
  Failure(const std::string& log, const std::exception_ptr& first);

 private:
  Kind kind_;
  Subject subject_;
  std::vector<std::string> names_;
};

// The kind of any exception: a Failure's own; the database's full disk
// OutOfSpace and its lock held too long Busy; a file system's full disk or
// quota OutOfSpace; everything else Internal.
Kind KindOf(const std::exception& e);
Kind KindOf(const std::exception_ptr& e);

// The Failure that e is, or the one that stands for it: for an exception
// that is no Failure, one of its kind with its text.
Failure FailureOf(const std::exception& e);
Failure FailureOf(const std::exception_ptr& e);

}  // namespace vrn::failure
