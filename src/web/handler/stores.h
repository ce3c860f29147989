#pragma once
// The store interfaces through which handlers reach the stores. Each is met
// by one store (through an adapter of the route table) and by fakes in
// tests; a handler builder takes only the interfaces it needs.
//
// Getters answer nullopt when the object does not exist. An operation that
// must reach one stored object (a test to delete or rename, a comment to
// update, a protocol by number, the case whose assignees are asked for)
// fails with an failure::Failure of the kind NotFound when there is none,
// and a write that clashes with what is stored with the kind of the clash
// (NameTaken, AddressTaken, StaleVersion, RenamedMeanwhile, Held, ...):
// the handler lets it pass, and the router answers it by its kind
// (web/errors/failure_answers.h). Protocols are
// passed and returned by value like every other object; operations that
// store an object may write its new row ids back into it.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/system/system.h"
#include "domain/task/lock.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "web/context/context.h"

namespace vrn::web::handler {

// Comments belong to a test case or a test sequence; every operation on a
// test comes in both forms.
class CommentAdder {
 public:
  virtual ~CommentAdder() = default;
  // Stores the comment on the test's newest version and fills in its id,
  // test, version, author and stamps.
  virtual void InsertComment(domain::comment::Comment& c, const domain::test::Case& test,
                             const domain::user::User& author) const = 0;
  virtual void InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                             const domain::user::User& author) const = 0;
};

class Comments {
 public:
  virtual ~Comments() = default;
  virtual void DeleteCommentsForTest(const domain::test::Case& test) const = 0;
  virtual void DeleteCommentsForTest(const domain::test::Sequence& test) const = 0;
  // With its author and the author's role in the project.
  virtual std::optional<domain::comment::Comment> GetComment(int64_t id,
                                                             const domain::project::Project& project) const = 0;
  // Each with author, role and requester (nullptr: a visitor).
  virtual std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Case& test,
                                                                   const domain::project::Project& project,
                                                                   const domain::user::User* requester) const = 0;
  virtual std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Sequence& test,
                                                                   const domain::project::Project& project,
                                                                   const domain::user::User* requester) const = 0;
  virtual void InsertComment(domain::comment::Comment& c, const domain::test::Case& test,
                             const domain::user::User& author) const = 0;
  virtual void InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                             const domain::user::User& author) const = 0;
  virtual void UpdateComment(domain::comment::Comment& c) const = 0;
};

class GroupAdder {
 public:
  virtual ~GroupAdder() = default;
  virtual void Add(const domain::group::Group& g) const = 0;
};

class GroupLister {
 public:
  virtual ~GroupLister() = default;
  virtual std::vector<domain::group::Group> List() const = 0;
};

class ProjectAdder {
 public:
  virtual ~ProjectAdder() = default;
  // Inserts the project or saves it over the stored one of its owner and name.
  virtual void Add(const domain::project::Project& p) const = 0;
};

class ProjectDeleter {
 public:
  virtual ~ProjectDeleter() = default;
  // Removes the project with everything that belongs to it, its image and
  // upload files too; NotFound when it is gone already.
  virtual void Delete(const domain::id::ProjectID& id) const = 0;
};

// The project settings page's write: the description, the visibility and,
// when one is given, the image path of the stored project, and nothing
// else of it. NotFound when the project is gone.
class ProjectSettingsSaver {
 public:
  virtual ~ProjectSettingsSaver() = default;
  virtual void SaveSettings(const domain::id::ProjectID& id, const std::string& description,
                            domain::visibility::Visibility visibility,
                            const std::optional<std::string>& image) const = 0;
};

// A change of who holds which role, made on the project as stored rather
// than on the request's copy: change is called inside the store's write
// transaction with the stored project and edits its Roles and UserMembers,
// or throws, which leaves everything as it was and comes back as it was
// thrown. Only the roles and memberships that differ are written; new
// members are members since now. NotFound when the project is gone.
class ProjectAccessUpdater {
 public:
  virtual ~ProjectAccessUpdater() = default;
  virtual void UpdateAccess(const domain::id::ProjectID& id,
                            const std::function<void(domain::project::Project&)>& change) const = 0;
};

// The image of a project, kept as a file beside the project's uploads.
class ProjectImageWriter {
 public:
  virtual ~ProjectImageWriter() = default;
  // Stores a data URL of an image as the project's image file and returns
  // its path; any other source is no new image and gives the project's
  // current image. A failure of the kind Invalid for a data URL that is no image;
  // every other failure is one of the disk.
  virtual std::string WriteProjectImage(std::string_view source, const domain::project::Project& p) const = 0;
};

class ProjectLabelUpdater {
 public:
  virtual ~ProjectLabelUpdater() = default;
  virtual void Add(const domain::project::Project& p) const = 0;
  // Replaces the stored label of the old label's name with the new label.
  virtual void RenameProjectLabel(const domain::project::Project& p, const domain::project::Label& oldLabel,
                                  const domain::project::Label& newLabel) const = 0;
};

// Each list is sorted by name.
class ProjectLister {
 public:
  virtual ~ProjectLister() = default;
  virtual std::vector<domain::project::Project> ListAll() const = 0;
  // The public and internal projects and those the actor is a member of, each once.
  virtual std::vector<domain::project::Project> ListForActor(const domain::id::ActorID& actor) const = 0;
  virtual std::vector<domain::project::Project> ListForMember(const domain::id::ActorID& actor) const = 0;
  virtual std::vector<domain::project::Project> ListForOwner(const domain::id::ActorID& actor) const = 0;
  virtual std::vector<domain::project::Project> ListInternal() const = 0;
  // The actor's own private projects.
  virtual std::vector<domain::project::Project> ListPrivate(const domain::id::ActorID& actor) const = 0;
  virtual std::vector<domain::project::Project> ListPublic() const = 0;
};

class TaskAssigneeGetter {
 public:
  virtual ~TaskAssigneeGetter() = default;
  // The users with an open task on the test, each once, sorted by name.
  virtual std::vector<domain::user::User> GetAssigneesForTest(const domain::id::TestID& test) const = 0;
};

// Changing a list is reading it, changing it in memory and saving it: hold
// Lock(username) around the three, or two requests for one user pick the
// same index for their new tasks and one of them is lost.
class TaskListAdder {
 public:
  virtual ~TaskListAdder() = default;
  [[nodiscard]] virtual domain::task::ListLock Lock(const std::string& username) const = 0;
  // Saves the whole list.
  virtual void Add(const domain::task::List& list) const = 0;
  // Saves the whole lists of several users at once: all of them, or on a
  // failure none. Whoever holds more than one lock takes them in ascending
  // order of the user names, so that two such holders never wait for each
  // other.
  virtual void AddLists(const std::vector<domain::task::List>& lists) const = 0;
};

// The user's list; an empty one when the user has none. The page context
// reads the open tasks of the navigation bar through the same interface.
using TaskListGetter = context::TaskListGetter;

class TestCaseAdder {
 public:
  virtual ~TestCaseAdder() = default;
  // Inserts the case or saves it over the stored one; only versions not
  // stored yet are added.
  virtual void Add(domain::test::Case& c) const = 0;
};

class TestCaseDeleter {
 public:
  virtual ~TestCaseDeleter() = default;
  // Removes the case with everything that belongs to it alone; a case that
  // test sequences keep stays, refused with a failure of the kind Held.
  virtual void Delete(const domain::test::Case& c) const = 0;
};

class CaseHolderLister {
 public:
  virtual ~CaseHolderLister() = default;
  // The test sequences that keep the case, by name: a stored version of
  // theirs lists it, or a stored run of theirs holds one of its protocols.
  // None for a case that is not stored.
  virtual std::vector<std::string> SequencesHolding(const domain::id::TestID& c) const = 0;
};

class TestCaseGetter {
 public:
  virtual ~TestCaseGetter() = default;
  // The whole case with all its versions, newest first.
  virtual std::optional<domain::test::Case> Get(const domain::id::TestID& id) const = 0;
};

class TestCaseLister {
 public:
  virtual ~TestCaseLister() = default;
  // The project's cases, sorted by name.
  virtual std::vector<domain::test::Case> List(const domain::id::ProjectID& project) const = 0;
};

// Add and Delete as the adder and the deleter have them.
class TestCaseUpdater : public TestCaseAdder, public TestCaseDeleter {
 public:
  // Renames the case within its project.
  virtual void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const = 0;
};

class TestSequenceAdder {
 public:
  virtual ~TestSequenceAdder() = default;
  virtual void Add(domain::test::Sequence& s) const = 0;
};

class TestSequenceDeleter {
 public:
  virtual ~TestSequenceDeleter() = default;
  virtual void Delete(const domain::test::Sequence& s) const = 0;
};

class TestSequenceLister {
 public:
  virtual ~TestSequenceLister() = default;
  // The project's sequences, sorted by name.
  virtual std::vector<domain::test::Sequence> List(const domain::id::ProjectID& project) const = 0;
};

// Add and Delete as the adder and the deleter have them.
class TestSequenceUpdater : public TestSequenceAdder, public TestSequenceDeleter {
 public:
  virtual void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const = 0;
};

class UserAdder {
 public:
  virtual ~UserAdder() = default;
  virtual void Add(const domain::user::PasswordUser& u) const = 0;
};

class AccountCounter {
 public:
  virtual ~AccountCounter() = default;
  // Whether any account is stored.
  virtual bool HasUsers() const = 0;
};

class UserLister {
 public:
  virtual ~UserLister() = default;
  virtual std::vector<domain::user::User> List() const = 0;
};

class UserValidator {
 public:
  virtual ~UserValidator() = default;
  // The user whose name, else whose e-mail address, is the identifier, when
  // the password is right; nullopt for an unknown user or a wrong password.
  // Throws when the check itself fails.
  virtual std::optional<domain::user::User> Validate(const std::string& identifier,
                                                     const std::string& password) const = 0;
};

class CaseProtocolLister {
 public:
  virtual ~CaseProtocolLister() = default;
  // One protocol by test version and number; NotFound when the test or
  // its protocol of that number is not stored.
  virtual domain::test::CaseExecutionProtocol GetCaseExecutionProtocol(const domain::id::ProtocolID& id) const = 0;
  // Every protocol of the case, of all its versions.
  virtual std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocols(
      const domain::id::TestID& test) const = 0;
  // Every protocol of the project's cases.
  virtual std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const = 0;
};

class SequenceProtocolLister {
 public:
  virtual ~SequenceProtocolLister() = default;
  virtual domain::test::SequenceExecutionProtocol GetSequenceExecutionProtocol(
      const domain::id::ProtocolID& id) const = 0;
  virtual std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocols(
      const domain::id::TestID& test) const = 0;
  virtual std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const = 0;
};

class SystemSettings {
 public:
  virtual ~SystemSettings() = default;
  // The stored settings, or empty ones when none are stored.
  virtual domain::system::SystemSettings GetSystemSettings() const = 0;
  // Both also make the settings the process-wide record on success.
  virtual void InsertSystemSettings(domain::system::SystemSettings& s) const = 0;
  virtual void UpdateSystemSettings(const domain::system::SystemSettings& s) const = 0;
};

}  // namespace vrn::web::handler
