/*
 * Wraps the SQL stores in classes that handlers and filters call through abstract interfaces.
 * NewStores builds the bundle from the engine and the data directory; a route then takes a pointer
 * out of Stores, and a call on an interface lands in the adapter's override, which works on the
 * store value it holds. Where several bases declare the same signature, one override serves them
 * all. Three adapters also keep the data directory, and they must be given the same one, because
 * what one writes there another has to find on deletion. The session and upload adapters are not
 * part of the bundle and are constructed on their own.
 */
#pragma once
// The store values of the route table, typed as the interfaces that the
// filters and handlers declare. The stores know nothing of the web, so each
// adapter here holds one store value and forwards every operation of the
// interfaces it is passed as; one adapter value can be handed to every
// builder that asks for any of them. A store's failures pass as they are:
// they are of the one vocabulary (failure/failure.h) that the router
// answers by kind.
// The user adapter is also the sessions' userDAO and sign-in's Auth, which
// are the same interfaces under the names their packages give them.
// The adapters of the writes that may meet another request's write (cases,
// sequences, projects and their creation, groups, protocols, comments,
// tasks) are open to subclasses, so that a test can store between a
// handler's check and its write what another request stored meanwhile.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/protocol_nr.h"
#include "domain/user/user.h"
#include "platform/mapper/engine.h"
#include "store/cases.h"
#include "store/comments.h"
#include "store/dashboard.h"
#include "store/groups.h"
#include "store/owners.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/system_settings.h"
#include "store/tasks.h"
#include "store/test_lists.h"
#include "store/users.h"
#include "store/version_results.h"
#include "web/handler/ci_integration/ci_integration.h"
#include "web/handler/creation/accounts.h"
#include "web/handler/creation/creation.h"
#include "web/handler/display/display.h"
#include "web/handler/display/site.h"
#include "web/handler/execution/execution.h"
#include "web/handler/json/stores.h"
#include "web/handler/list/stores.h"
#include "web/handler/stores.h"
#include "web/handler/update/accounts.h"
#include "web/handler/update/update.h"
#include "web/handler/usersession/usersession.h"
#include "web/middleware/stores.h"
#include "web/sessions/sessions.h"

namespace vrn::web::routing {

// The updater brings the adder and the deleter.
class CasesAdapter : public handler::TestCaseGetter,
                     public handler::TestCaseLister,
                     public handler::TestCaseUpdater,
                     public handler::CaseHolderLister,
                     public handler::json::CaseLabelsSaver,
                     public handler::json::CaseStreamer,
                     public handler::creation::TestCaseCreator,
                     public handler::update::TestCaseEditor,
                     public middleware::TestCaseStore,
                     public domain::id::TestExistenceChecker {
 public:
  // The store is taken and kept by value, so the adapter has its own CasesSQL and does not depend
  // on the argument's lifetime. The constructor is explicit, so a bare CasesSQL never turns into
  // an adapter unnoticed where an interface is expected.
  explicit CasesAdapter(store::CasesSQL cases) : cases_(cases) {}

  // The case comes as a mutable reference, here and in the three writes below it, so a call may
  // change the caller's value. Pass a case whose later state you want to see, not a throwaway
  // copy.
  void Add(domain::test::Case& c) const override;
  void Create(domain::test::Case& c) const override;
  void CreateCopy(domain::test::Case& c) const override;
  // The old identity is passed apart from the new content: when an edit changes a case's name, c
  // already carries the new one, and only from still tells which stored case is meant. Taking from
  // out of c would lose that.
  void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Case& c) const override;
  void Delete(const domain::test::Case& c) const override;
  // An absent case can be told by the empty optional, so check the result before reading it.
  std::optional<domain::test::Case> Get(const domain::id::TestID& id) const override;
  std::vector<domain::test::Case> List(const domain::id::ProjectID& project) const override;
  // Hands the cases to the callback one at a time, where List builds the whole vector first; that
  // matters for a project with many cases. The callback gets a mutable reference and may move
  // parts out of the case. It must return a bool on every path, since that answer goes back to the
  // code that drives the loop.
  void EachCase(const domain::id::ProjectID& project,
                const std::function<bool(domain::test::Case&)>& each) const override;
  void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const override;
  // The sequences' adapter implements this same TestExistenceChecker. The compiler therefore
  // accepts either one where a checker is asked for, and whoever wires a route must choose the one
  // that fits the kind of test.
  bool Exists(const domain::id::TestID& id) const override;
  void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const override;
  // Gives strings rather than loaded sequences, so a caller that needs the sequences themselves
  // has to fetch them through the sequences' adapter.
  std::vector<std::string> SequencesHolding(const domain::id::TestID& c) const override;

 private:
  // Each method of the adapter is const, so through this member they can call only const
  // operations of CasesSQL. A store operation that lacks const cannot be forwarded from here.
  store::CasesSQL cases_;
};

// Mirrors the cases' adapter for sequences. The two cannot be merged into one class: Get and List
// take the same parameters in both but return different types, and C++ does not let one class
// declare two functions that differ only in their return type.
class SequencesAdapter : public handler::TestSequenceLister,
                         public handler::TestSequenceUpdater,
                         public handler::json::SequenceLabelsSaver,
                         public handler::json::SequenceStreamer,
                         public handler::creation::TestSequenceCreator,
                         public handler::update::TestSequenceEditor,
                         public middleware::TestSequenceStore,
                         public domain::id::TestExistenceChecker {
 public:
  explicit SequencesAdapter(store::SequencesSQL sequences) : sequences_(sequences) {}

  void Add(domain::test::Sequence& s) const override;
  void Create(domain::test::Sequence& s) const override;
  // As with cases, from names the stored sequence as it was before the edit, while s carries the
  // content to be stored and possibly a new name.
  void SaveEdit(const domain::id::TestID& from, int basedOn, domain::test::Sequence& s) const override;
  void Delete(const domain::test::Sequence& s) const override;
  std::optional<domain::test::Sequence> Get(const domain::id::TestID& id) const override;
  std::vector<domain::test::Sequence> List(const domain::id::ProjectID& project) const override;
  // The streaming counterpart of List: one sequence at a time goes to the callback, so the caller
  // need not hold them all together.
  void EachSequence(const domain::id::ProjectID& project,
                    const std::function<bool(domain::test::Sequence&)>& each) const override;
  void Rename(const domain::id::TestID& from, const domain::id::TestID& to) const override;
  bool Exists(const domain::id::TestID& id) const override;
  void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const override;

 private:
  store::SequencesSQL sequences_;
};

// The list pages' reads of cases and of sequences.
class CaseRowsAdapter final : public handler::list::TestCaseRowLister {
 public:
  explicit CaseRowsAdapter(store::TestListsSQL lists) : lists_(lists) {}
  std::vector<domain::test::Case> ListRows(const domain::id::ProjectID& project) const override {
    return lists_.CaseRows(project);
  }
  // For callers that need names alone; it spares them the Case values that ListRows builds.
  std::vector<std::string> ListNames(const domain::id::ProjectID& project) const override {
    return lists_.CaseNames(project);
  }

 private:
  store::TestListsSQL lists_;
};

// Stands apart from the cases' row adapter although both read from a TestListsSQL. ListRows has
// the same parameters in both interfaces but another return type, so a single class could not
// override both.
class SequenceRowsAdapter final : public handler::list::TestSequenceRowLister {
 public:
  explicit SequenceRowsAdapter(store::TestListsSQL lists) : lists_(lists) {}
  std::vector<domain::test::Sequence> ListRows(const domain::id::ProjectID& project) const override {
    return lists_.SequenceRows(project);
  }
  std::vector<std::string> ListNames(const domain::id::ProjectID& project) const override {
    return lists_.SequenceNames(project);
  }

 private:
  store::TestListsSQL lists_;
};

// A deletion takes the project's image and upload files, below the data
// directory, with it.
class ProjectsAdapter : public handler::ProjectAdder,
                        public handler::ProjectDeleter,
                        public handler::ProjectSettingsSaver,
                        public handler::ProjectAccessUpdater,
                        public handler::ProjectLabelUpdater,
                        public handler::ProjectLister,
                        public handler::json::ProjectLabelsSaver,
                        public handler::json::ProjectVersionsSaver,
                        public handler::ci_integration::SUTVersionAdder,
                        public middleware::ProjectStore,
                        public domain::id::ProjectExistenceChecker {
 public:
  // The directory is taken by value and moved into the member, so a temporary string is not copied
  // again.
  ProjectsAdapter(store::ProjectsSQL projects, std::string dataDir)
      : projects_(projects), dataDir_(std::move(dataDir)) {}

  void Add(const domain::project::Project& p) const override;
  void Delete(const domain::id::ProjectID& id) const override;
  // The optional image keeps two things apart that a plain string would mix: no image passed at
  // all, and an image value that happens to be empty. Pass nullopt for the first, not an empty
  // string.
  void SaveSettings(const domain::id::ProjectID& id, const std::string& description,
                    domain::visibility::Visibility visibility, const std::optional<std::string>& image) const override;
  // The caller passes a function instead of a finished project. That function receives a mutable
  // Project and edits it in place, so the caller need not bring a copy that may have aged since it
  // was read. Whatever the caller wants to know afterwards, the function must carry out itself, as
  // the method returns nothing.
  void UpdateAccess(const domain::id::ProjectID& id,
                    const std::function<void(domain::project::Project&)>& change) const override;
  // Both labels are passed whole, the one to be found and the one to take its place; swapping them
  // compiles without a warning because they share one type.
  void RenameProjectLabel(const domain::project::Project& p, const domain::project::Label& oldLabel,
                          const domain::project::Label& newLabel) const override;
  std::vector<domain::project::Project> ListAll() const override;
  std::vector<domain::project::Project> ListForActor(const domain::id::ActorID& actor) const override;
  std::vector<domain::project::Project> ListForMember(const domain::id::ActorID& actor) const override;
  std::vector<domain::project::Project> ListForOwner(const domain::id::ActorID& actor) const override;
  std::vector<domain::project::Project> ListInternal() const override;
  // Of the three lists by visibility this one alone takes an actor, so its result depends on who
  // asks and must not be reused for another actor.
  std::vector<domain::project::Project> ListPrivate(const domain::id::ActorID& actor) const override;
  std::vector<domain::project::Project> ListPublic() const override;
  std::optional<domain::project::Project> Get(const domain::id::ProjectID& id) const override;
  bool Exists(const domain::id::ProjectID& id) const override;
  void SaveLabels(const domain::id::ProjectID& id, const std::vector<domain::project::Label>& labels) const override;
  void SaveVersions(const domain::id::ProjectID& id,
                    const std::map<std::string, domain::project::Version>& versions) const override;
  // Unlike the other writes here it reports through a bool, so the caller can tell two ordinary
  // outcomes apart without a failure being thrown. Ignoring the result loses that difference.
  bool AddVersion(const domain::id::ProjectID& id, const domain::project::Version& version) const override;

 private:
  store::ProjectsSQL projects_;
  // The projects' files lie outside the database, so projects_ alone could not remove them. If
  // this differed from the directory used for writing uploads and images, a deletion would look in
  // the wrong place.
  std::string dataDir_;
};

// The execution store brings the case protocol lister.
class ProtocolsAdapter : public handler::execution::CaseProtocolStore,
                               public handler::execution::SequenceProtocolAdder,
                               public handler::execution::RunCaseProtocols,
                               public handler::display::CaseProtocolFinder,
                               public handler::SequenceProtocolLister,
                               public handler::json::CaseProtocolStreamer,
                               public handler::json::SequenceProtocolStreamer,
                               public middleware::CaseProtocolStore,
                               public middleware::SequenceProtocolStore,
                               public domain::test::ProtocolLister,
                               public domain::test::CaseProtocolGetter {
 public:
  // Two of the bases are both called CaseProtocolStore, one from the execution handlers and one
  // from the middleware. They are separate types, so keep the namespace qualifier when adding or
  // changing an override.
  explicit ProtocolsAdapter(store::ProtocolsSQL protocols) : protocols_(protocols) {}

  // The protocol travels with the case version it belongs to, so the caller must have that version
  // at hand and pair the two correctly.
  void AddCaseProtocol(const domain::test::CaseExecutionProtocol& p,
                       const domain::test::CaseVersion& v) const override;
  void AddSequenceProtocol(const domain::test::SequenceExecutionProtocol& p,
                           const domain::test::SequenceVersion& v) const override;
  bool BelongsToSequenceRun(const domain::id::ProtocolID& id) const override;

  // Returns a plain value, so absence cannot be expressed in the result and would have to come as
  // a failure. Where a missing protocol is an ordinary case, FindCaseProtocol with its optional is
  // the one to call.
  domain::test::CaseExecutionProtocol GetCaseExecutionProtocol(const domain::id::ProtocolID& id) const override;
  std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocols(
      const domain::id::TestID& test) const override;
  std::vector<domain::test::CaseExecutionProtocol> GetCaseExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const override;
  domain::test::SequenceExecutionProtocol GetSequenceExecutionProtocol(
      const domain::id::ProtocolID& id) const override;
  std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocols(
      const domain::id::TestID& test) const override;
  std::vector<domain::test::SequenceExecutionProtocol> GetSequenceExecutionProtocolsForProject(
      const domain::id::ProjectID& project) const override;
  // This and the three methods after it are the streaming forms of the vector getters above: by
  // test or by project, for cases and for sequences. They suit long histories, since a caller can
  // write out each protocol and drop it before the next arrives.
  void EachCaseExecutionProtocol(
      const domain::id::TestID& test,
      const std::function<bool(domain::test::CaseExecutionProtocol&)>& each) const override;
  void EachCaseExecutionProtocolForProject(
      const domain::id::ProjectID& project,
      const std::function<bool(domain::test::CaseExecutionProtocol&)>& each) const override;
  void EachSequenceExecutionProtocol(
      const domain::id::TestID& test,
      const std::function<bool(domain::test::SequenceExecutionProtocol&)>& each) const override;
  void EachSequenceExecutionProtocolForProject(
      const domain::id::ProjectID& project,
      const std::function<bool(domain::test::SequenceExecutionProtocol&)>& each) const override;
  // Yields identifiers only; the protocols themselves take a further call for each one.
  std::vector<domain::id::ProtocolID> GetTestVersionProtocols(const domain::id::TestVersionID& tv) const override;
  std::optional<domain::test::CaseExecutionProtocol> FindCaseProtocol(
      const domain::id::ProtocolID& id) const override;

 private:
  store::ProtocolsSQL protocols_;
};

// Holds two stores because a dashboard needs the project itself, which comes from the project
// store, as well as the tests and their newest protocols. Its copy of ProjectsSQL is its own, so a
// subclass put in place of the projects' adapter does not change what this class reads.
class DashboardAdapter final : public handler::display::DashboardStore {
 public:
  DashboardAdapter(store::ProjectsSQL projects, store::DashboardSQL dashboard)
      : projects_(projects), dashboard_(dashboard) {}

  std::optional<domain::project::Project> GetProject(const domain::id::ProjectID& id) const override;
  std::vector<domain::test::Case> DashboardCases(const domain::id::ProjectID& project) const override;
  std::vector<domain::test::Sequence> DashboardSequences(const domain::id::ProjectID& project) const override;
  // Protocols are asked for by variant, while the cases and sequences depend on the project alone.
  // Showing another variant therefore needs only this query and the next again.
  std::vector<domain::test::CaseExecutionProtocol> NewestCaseProtocols(const domain::id::ProjectID& project,
                                                                      const std::string& variant) const override;
  std::vector<domain::test::SequenceExecutionProtocol> NewestSequenceProtocols(
      const domain::id::ProjectID& project, const std::string& variant) const override;

 private:
  store::ProjectsSQL projects_;
  store::DashboardSQL dashboard_;
};

class VersionResultsAdapter final : public handler::ci_integration::VersionResultReader {
 public:
  explicit VersionResultsAdapter(store::VersionResultsSQL results) : results_(results) {}

  std::vector<std::string> ConcernedCases(const domain::id::ProjectID& project,
                                          const std::string& version) const override {
    return results_.ConcernedCases(project, version);
  }
  // Each entry pairs a string with an optional result, so an entry without a result stays in the
  // list with an empty optional instead of vanishing. Test the optional before use: an absent
  // result is not the same as any value of Result.
  std::vector<std::pair<std::string, std::optional<domain::test::Result>>> NewestResults(
      const domain::id::ProjectID& project, const std::string& version) const override {
    return results_.NewestResults(project, version);
  }

 private:
  store::VersionResultsSQL results_;
};

// Get serves the request filters and the profile page alike.
class UsersAdapter final : public handler::UserAdder,
                           public handler::UserLister,
                           public handler::UserValidator,
                           public handler::creation::RegisterServer,
                           public handler::display::UserGetter,
                           public middleware::UserRetriever {
 public:
  explicit UsersAdapter(store::UsersSQL users) : users_(users) {}

  void Add(const domain::user::PasswordUser& u) const override;
  // The condition goes down together with the write. Asking HasUsers first and calling Add
  // afterwards would leave a gap in which another request could add a user, so two registrations
  // might both believe they were first. The bool must be checked, since a refusal need not arrive
  // as a failure.
  bool Register(const domain::user::PasswordUser& u, bool firstOnly) const override;
  bool HasUsers() const override;
  std::vector<domain::user::User> List() const override;
  // An empty optional means no user was validated. Callers should treat that as one outcome,
  // because the return value does not say whether the identifier or the password was at fault.
  std::optional<domain::user::User> Validate(const std::string& identifier,
                                             const std::string& password) const override;
  std::optional<domain::user::User> Get(const domain::id::ActorID& id) const override;

 private:
  store::UsersSQL users_;
};

// Looks groups up by ActorID, just as the user adapter does for users. Get and List differ between
// the two only in what they return, which is why they need separate classes.
class GroupsAdapter : public handler::GroupAdder,
                      public handler::GroupLister,
                      public handler::creation::GroupCreator,
                      public middleware::GroupRetriever {
 public:
  explicit GroupsAdapter(store::GroupSQL groups) : groups_(groups) {}

  void Add(const domain::group::Group& g) const override;
  void Create(const domain::group::Group& g) const override;
  std::vector<domain::group::Group> List() const override;
  std::optional<domain::group::Group> Get(const domain::id::ActorID& id) const override;

 private:
  store::GroupSQL groups_;
};

// Comments hang on cases and on sequences alike, so most operations come as a pair of overloads.
// The static type of the test argument picks the overload; a change to one of a pair usually has
// to be made to the other too.
class CommentsAdapter : public handler::CommentAdder, public handler::Comments {
 public:
  explicit CommentsAdapter(store::CommentsSQL comments) : comments_(comments) {}

  void DeleteCommentsForTest(const domain::test::Case& test) const override;
  void DeleteCommentsForTest(const domain::test::Sequence& test) const override;
  std::optional<domain::comment::Comment> GetComment(int64_t id,
                                                     const domain::project::Project& project) const override;
  // The requester is a pointer, unlike the project and the test, so a call can be made with nobody
  // signed in by passing null. An override in a subclass has to expect that.
  std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Case& test,
                                                           const domain::project::Project& project,
                                                           const domain::user::User* requester) const override;
  std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Sequence& test,
                                                           const domain::project::Project& project,
                                                           const domain::user::User* requester) const override;
  // The author is a reference, not a pointer: reading may happen without a user, but writing a
  // comment needs one. The comment is mutable, so the call can change the caller's value.
  void InsertComment(domain::comment::Comment& c, const domain::test::Case& test,
                     const domain::user::User& author) const override;
  void InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                     const domain::user::User& author) const override;
  void UpdateComment(domain::comment::Comment& c) const override;

 private:
  store::CommentsSQL comments_;
};

// Task lists are addressed by user name, and changing one takes several calls: lock it, read it
// with Get, change the copy, store it with Add. Get returns a value, so editing it has no effect
// on the store until it is handed back.
class TasksAdapter : public handler::TaskAssigneeGetter,
                           public handler::TaskListAdder,
                           public handler::TaskListGetter {
 public:
  explicit TasksAdapter(store::TaskSQL tasks) : tasks_(tasks) {}

  std::vector<domain::user::User> GetAssigneesForTest(const domain::id::TestID& test) const override;
  // Keep the returned lock in a named variable that lives until the changed list has been stored.
  // If the result is discarded, the temporary is destroyed at the end of that very statement,
  // before the read and the write it was meant to cover.
  domain::task::ListLock Lock(const std::string& username) const override;
  void Add(const domain::task::List& list) const override;
  void AddLists(const std::vector<domain::task::List>& lists) const override;
  domain::task::List Get(const std::string& username) const override;

 private:
  store::TaskSQL tasks_;
};

class SystemSettingsAdapter final : public handler::SystemSettings {
 public:
  explicit SystemSettingsAdapter(store::SystemSettingsSQL settings) : settings_(settings) {}

  domain::system::SystemSettings GetSystemSettings() const override;
  // Inserting takes a mutable reference and may thus alter the caller's settings, while updating
  // takes a const one and leaves them as they are.
  void InsertSystemSettings(domain::system::SystemSettings& s) const override;
  void UpdateSystemSettings(const domain::system::SystemSettings& s) const override;

 private:
  store::SystemSettingsSQL settings_;
};

// The session store as the request filters and the sign-in handlers see it.
class SessionsAdapter final : public middleware::SessionHandler,
                              public handler::usersession::Handler,
                              public handler::update::SessionEnder {
 public:
  // Shares the store through a pointer instead of holding a value as the SQL adapters do, so other
  // holders work on the same sessions::Store and it lives as long as any of them.
  explicit SessionsAdapter(std::shared_ptr<const sessions::Store> store) : store_(std::move(store)) {}

  // Sees the request only, so it cannot touch the answer; an empty optional stands for a request
  // without a current user.
  std::optional<domain::user::User> GetCurrent(platform::http::Request& request) const override;
  // Gets no request, so it cannot tell which session was presented; ending a given user's session
  // is the task of EndFor.
  void Expire(platform::http::Answer& answer) const override;
  // Starting, ending and renewing all take the answer as a mutable reference, so call them while
  // the answer is still being built.
  void StartFor(platform::http::Answer& answer, platform::http::Request& request,
                const domain::user::User& user) const override;
  void EndFor(platform::http::Answer& answer, platform::http::Request& request,
              const domain::user::User& user) const override;
  void Renew(platform::http::Answer& answer, platform::http::Request& request,
             const domain::user::User& user) const override;

 private:
  std::shared_ptr<const sessions::Store> store_;
};

// The files of runs and the projects' images, below the configured data
// directory.
class UploadsAdapter final : public handler::execution::UploadWriter, public handler::ProjectImageWriter {
 public:
  explicit UploadsAdapter(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  // The source and the file name are views: the caller's buffers must stay alive and unchanged
  // until the call returns. The result is an owning string and may outlive them.
  std::string WriteUpload(std::string_view source, std::string_view fileName,
                          const domain::project::Project& project) const override;
  std::string WriteProjectImage(std::string_view source, const domain::project::Project& p) const override;

 private:
  std::string dataDir_;
};

// New projects with their image, below the configured data directory, and
// their first tests; a creation that fails leaves no image file.
class ProjectCreationAdapter : public handler::creation::ProjectCreator {
 public:
  ProjectCreationAdapter(store::ProjectsSQL projects, std::string dataDir)
      : projects_(projects), dataDir_(std::move(dataDir)) {}
  // Project, tests and image go in with one call. Adding them one by one through the other
  // adapters could fail halfway and leave a project with only some of its tests. All three
  // containers are mutable references, so the caller's values may be changed by the call.
  void Create(domain::project::Project& p, std::vector<domain::test::Case>& cases,
              std::vector<domain::test::Sequence>& sequences, std::string_view imageSource) const override;

 private:
  store::ProjectsSQL projects_;
  std::string dataDir_;
};

// One value of each store over the engine, shared by every route.
struct Stores {
  // A pointer to a const adapter converts implicitly to a shared pointer to any of its const
  // interfaces, and both share ownership; that is how one member serves many builders. Copying
  // Stores copies pointers, not adapters. A member that NewStores did not fill would stay null, so
  // a new field here needs its line there.
  std::shared_ptr<const CasesAdapter> cases;
  std::shared_ptr<const SequencesAdapter> sequences;
  std::shared_ptr<const ProjectsAdapter> projects;
  std::shared_ptr<const ProtocolsAdapter> protocols;
  std::shared_ptr<const DashboardAdapter> dashboard;
  std::shared_ptr<const UsersAdapter> users;
  std::shared_ptr<const GroupsAdapter> groups;
  std::shared_ptr<const store::OwnersSQL> owners;  // an ActorExistenceChecker as it is
  std::shared_ptr<const CommentsAdapter> comments;
  std::shared_ptr<const TasksAdapter> tasks;
  std::shared_ptr<const SystemSettingsAdapter> systemSettings;
  std::shared_ptr<const CaseRowsAdapter> caseRows;
  std::shared_ptr<const SequenceRowsAdapter> sequenceRows;
  // Keeps its own ProjectsSQL, so a test that replaces projects with a subclass does not intercept
  // creations; it has to replace this member as well.
  std::shared_ptr<const ProjectCreationAdapter> projectCreation;
  std::shared_ptr<const VersionResultsAdapter> versionResults;
};

// dataDir: the configured data directory, below which the projects' files lie.
Stores NewStores(platform::mapper::Engine& engine, const std::string& dataDir);

}  // namespace vrn::web::routing
