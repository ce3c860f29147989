/*
 * Puts adapter classes between the web layer and the SQL stores. Most methods hand their arguments
 * to the store inside and return its answer, and failures pass through as thrown. A few do more:
 * deleting a project sets its files aside until the rows are gone, creating one ties the image to
 * the database write, UpdateAccess keeps the caller's own exception, and FindCaseProtocol turns a
 * missing protocol into an empty result. NewStores builds the adapters over one engine, giving the
 * data directory to those that deal with project files.
 */
#include "web/routing/stores.h"

#include <exception>

#include "store/storeuploads/storeuploads.h"

namespace vrn::web::routing {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
namespace test = domain::test;
namespace project = domain::project;


// The case is passed as a reference that can be changed, so whatever the store writes into it is
// seen by the caller.
void CasesAdapter::Create(test::Case& c) const {
  cases_.Create(c);
}
void CasesAdapter::CreateCopy(test::Case& c) const {
  cases_.CreateCopy(c);
}
// Neither from nor basedOn is checked here; whether the edit may be saved is left to the store,
// and its refusal reaches the caller as it is.
void CasesAdapter::SaveEdit(const TestID& from, int basedOn, test::Case& c) const {
  cases_.SaveEdit(from, basedOn, c);
}
void SequencesAdapter::Create(test::Sequence& s) const {
  sequences_.Create(s);
}
void SequencesAdapter::SaveEdit(const TestID& from, int basedOn, test::Sequence& s) const {
  sequences_.SaveEdit(from, basedOn, s);
}

void CasesAdapter::Add(test::Case& c) const { cases_.Add(c); }
void CasesAdapter::Delete(const test::Case& c) const {
  cases_.Delete(c);
}
std::vector<std::string> CasesAdapter::SequencesHolding(const TestID& c) const { return cases_.SequencesHolding(c); }
std::optional<test::Case> CasesAdapter::Get(const TestID& id) const { return cases_.Get(id); }
std::vector<test::Case> CasesAdapter::List(const ProjectID& project) const { return cases_.List(project); }
// The callback is handed on as it is, and its bool goes straight back to the store. An exception
// from the callback is not caught here either.
void CasesAdapter::EachCase(const ProjectID& project, const std::function<bool(test::Case&)>& each) const {
  cases_.EachCase(project, each);
}
void CasesAdapter::Rename(const TestID& from, const TestID& to) const {
  cases_.Rename(from, to);
}
bool CasesAdapter::Exists(const TestID& id) const { return cases_.Exists(id); }
// Takes the id and the labels alone, so a caller need not load and write back the whole case.
void CasesAdapter::SaveLabels(const TestID& id, const std::vector<project::Label>& labels) const {
  cases_.SaveLabels(id, labels);
}

void SequencesAdapter::Add(test::Sequence& s) const { sequences_.Add(s); }
// Takes the whole sequence, as the deletion of a case does, so the caller has to have it at hand.
void SequencesAdapter::Delete(const test::Sequence& s) const {
  sequences_.Delete(s);
}
std::optional<test::Sequence> SequencesAdapter::Get(const TestID& id) const { return sequences_.Get(id); }
std::vector<test::Sequence> SequencesAdapter::List(const ProjectID& project) const {
  return sequences_.List(project);
}
// The counterpart of EachCase; the sequence is passed to the callback as a reference that it may
// change.
void SequencesAdapter::EachSequence(const ProjectID& project,
                                    const std::function<bool(test::Sequence&)>& each) const {
  sequences_.EachSequence(project, each);
}
void SequencesAdapter::Rename(const TestID& from, const TestID& to) const {
  sequences_.Rename(from, to);
}
bool SequencesAdapter::Exists(const TestID& id) const { return sequences_.Exists(id); }
void SequencesAdapter::SaveLabels(const TestID& id, const std::vector<project::Label>& labels) const {
  sequences_.SaveLabels(id, labels);
}

void ProjectsAdapter::Add(const project::Project& p) const { projects_.Add(p); }

// The files go aside first, so that a deletion that fails finds them again
// and one that succeeds leaves none under the project's name.
void ProjectsAdapter::Delete(const ProjectID& id) const {
  // The place of the files follows from the id alone, by data directory, owner and project name,
  // so the project need not be loaded before it is deleted.
  store::storeuploads::ProjectFilesAside files({dataDir_, id.Owner(), id.Project(), ""});
  try {
    projects_.Delete(id);
  } catch (...) {
    // Reached for an exception of any type, since the project still exists then and needs its
    // files. The bare throw after it passes on the same exception, so the caller learns the
    // store's reason.
    files.Restore();
    throw;
  }
  // Only after the rows are deleted. Done earlier, a failing deletion would leave a project whose
  // files could not be brought back.
  files.Remove();
}

// The image is optional, and an absent one is handed on as absent, not as an empty text, so the
// store can tell the two apart.
void ProjectsAdapter::SaveSettings(const ProjectID& id, const std::string& description,
                                   domain::visibility::Visibility visibility,
                                   const std::optional<std::string>& image) const {
  projects_.SaveSettings(id, description, visibility, image);
}

// The change's own refusal comes back as it was thrown, not inside the
// error of the rollback it caused.
void ProjectsAdapter::UpdateAccess(const ProjectID& id, const std::function<void(project::Project&)>& change) const {
  // Stays null unless the change itself throws. That is how the outer handler tells a refusal by
  // the caller from a failure of the store.
  std::exception_ptr refusal;
  try {
    // The change is wrapped so that its exception can be noted before the store sees it. The
    // lambda works on the locals by reference, which is sound as they live until the call returns.
    projects_.UpdateAccess(id, [&](project::Project& p) {
      try {
        change(p);
      } catch (...) {
        // Notes the exception and then lets it go on. Without the throw that follows, the store
        // would take the change as accepted and write it.
        refusal = std::current_exception();
        throw;
      }
    });
  } catch (...) {
    // If the change threw, say, a Refusal with the text "no", the caller gets exactly that,
    // whatever the store threw after it. With nothing noted, the failure is the store's own and
    // goes on unchanged.
    if (refusal) std::rethrow_exception(refusal);
    throw;
  }
}

// Takes both labels whole, not just their names. A missing old label or a taken new name is for
// the store to report.
void ProjectsAdapter::RenameProjectLabel(const project::Project& p, const project::Label& oldLabel,
                                         const project::Label& newLabel) const {
  projects_.RenameProjectLabel(p, oldLabel, newLabel);
}
std::vector<project::Project> ProjectsAdapter::ListAll() const { return projects_.ListAll(); }
// This and the lists below differ only in the store function they choose. No filtering happens
// here, so the rules on who sees which project stay in one place, the store.
std::vector<project::Project> ProjectsAdapter::ListForActor(const ActorID& actor) const {
  return projects_.ListForActor(actor);
}
std::vector<project::Project> ProjectsAdapter::ListForMember(const ActorID& actor) const {
  return projects_.ListForMember(actor);
}
std::vector<project::Project> ProjectsAdapter::ListForOwner(const ActorID& actor) const {
  return projects_.ListForOwner(actor);
}
std::vector<project::Project> ProjectsAdapter::ListInternal() const { return projects_.ListInternal(); }
std::vector<project::Project> ProjectsAdapter::ListPrivate(const ActorID& actor) const {
  return projects_.ListPrivate(actor);
}
std::vector<project::Project> ProjectsAdapter::ListPublic() const { return projects_.ListPublic(); }
std::optional<project::Project> ProjectsAdapter::Get(const ProjectID& id) const { return projects_.Get(id); }
bool ProjectsAdapter::Exists(const ProjectID& id) const { return projects_.Exists(id); }
// Like SaveVersions below, writes one part of the project by its id, so the caller need not hand
// over a whole project.
void ProjectsAdapter::SaveLabels(const ProjectID& id, const std::vector<project::Label>& labels) const {
  projects_.SaveLabels(id, labels);
}
void ProjectsAdapter::SaveVersions(const ProjectID& id, const std::map<std::string, project::Version>& versions) const {
  projects_.SaveVersions(id, versions);
}

// The bool is the store's answer and tells the caller something that is not an exception, so it
// must not be dropped on the way.
bool ProjectsAdapter::AddVersion(const ProjectID& id, const project::Version& version) const {
  return projects_.AddVersion(id, version);
}

// The version is passed beside the protocol, because the protocol names the tested version by id
// and does not bring its content.
void ProtocolsAdapter::AddCaseProtocol(const test::CaseExecutionProtocol& p, const test::CaseVersion& v) const {
  protocols_.AddCaseProtocol(p, v);
}
void ProtocolsAdapter::AddSequenceProtocol(const test::SequenceExecutionProtocol& p,
                                           const test::SequenceVersion& v) const {
  protocols_.AddSequenceProtocol(p, v);
}
bool ProtocolsAdapter::BelongsToSequenceRun(const ProtocolID& id) const {
  return protocols_.BelongsToSequenceRun(id);
}
// Has no empty result to give: a missing protocol is an exception here. FindCaseProtocol is the
// variant for callers who expect that it may be missing.
test::CaseExecutionProtocol ProtocolsAdapter::GetCaseExecutionProtocol(const ProtocolID& id) const {
  return protocols_.GetCaseExecutionProtocol(id);
}
std::vector<test::CaseExecutionProtocol> ProtocolsAdapter::GetCaseExecutionProtocols(const TestID& test) const {
  return protocols_.GetCaseExecutionProtocols(test);
}
std::vector<test::CaseExecutionProtocol> ProtocolsAdapter::GetCaseExecutionProtocolsForProject(
    const ProjectID& project) const {
  return protocols_.GetCaseExecutionProtocolsForProject(project);
}
test::SequenceExecutionProtocol ProtocolsAdapter::GetSequenceExecutionProtocol(const ProtocolID& id) const {
  return protocols_.GetSequenceExecutionProtocol(id);
}
std::vector<test::SequenceExecutionProtocol> ProtocolsAdapter::GetSequenceExecutionProtocols(
    const TestID& test) const {
  return protocols_.GetSequenceExecutionProtocols(test);
}
std::vector<test::SequenceExecutionProtocol> ProtocolsAdapter::GetSequenceExecutionProtocolsForProject(
    const ProjectID& project) const {
  return protocols_.GetSequenceExecutionProtocolsForProject(project);
}
// Hands the protocols to a callback one by one instead of returning them all in a vector, as the
// Get functions above do. The same holds for the three functions after it.
void ProtocolsAdapter::EachCaseExecutionProtocol(
    const TestID& test, const std::function<bool(test::CaseExecutionProtocol&)>& each) const {
  protocols_.EachCaseExecutionProtocol(test, each);
}
void ProtocolsAdapter::EachCaseExecutionProtocolForProject(
    const ProjectID& project, const std::function<bool(test::CaseExecutionProtocol&)>& each) const {
  protocols_.EachCaseExecutionProtocolForProject(project, each);
}
void ProtocolsAdapter::EachSequenceExecutionProtocol(
    const TestID& test, const std::function<bool(test::SequenceExecutionProtocol&)>& each) const {
  protocols_.EachSequenceExecutionProtocol(test, each);
}
void ProtocolsAdapter::EachSequenceExecutionProtocolForProject(
    const ProjectID& project, const std::function<bool(test::SequenceExecutionProtocol&)>& each) const {
  protocols_.EachSequenceExecutionProtocolForProject(project, each);
}
std::vector<ProtocolID> ProtocolsAdapter::GetTestVersionProtocols(const TestVersionID& tv) const {
  return protocols_.GetTestVersionProtocols(tv);
}
// Asks the throwing function and translates one kind of failure: NotFound becomes an empty
// optional, and a protocol that exists is returned as read.
std::optional<test::CaseExecutionProtocol> ProtocolsAdapter::FindCaseProtocol(const ProtocolID& id) const {
  try {
    return protocols_.GetCaseExecutionProtocol(id);
  } catch (const failure::Failure& e) {
    // Every other kind goes on to the caller. Swallowed here, a failing database would look the
    // same as a protocol that was never stored.
    if (e.kind() != failure::Kind::NotFound) throw;
    return std::nullopt;
  }
}

void UsersAdapter::Add(const domain::user::PasswordUser& u) const {
  users_.Add(u);
}
// The result is the store's own word on whether the user was stored. A failure leaves as an
// exception, so false never stands for one.
bool UsersAdapter::Register(const domain::user::PasswordUser& u, bool firstOnly) const {
  bool stored = false;
  stored = users_.Register(u, firstOnly);
  return stored;
}
bool UsersAdapter::HasUsers() const { return users_.HasUsers(); }
std::vector<domain::user::User> UsersAdapter::List() const { return users_.List(); }
// The identifier may be the user's name or mail address; the store accepts either. If they do not
// fit the password, the optional is empty.
std::optional<domain::user::User> UsersAdapter::Validate(const std::string& identifier,
                                                         const std::string& password) const {
  return users_.Validate(identifier, password);
}
std::optional<domain::user::User> UsersAdapter::Get(const ActorID& id) const { return users_.Get(id); }

void GroupsAdapter::Add(const domain::group::Group& g) const { groups_.Add(g); }
void GroupsAdapter::Create(const domain::group::Group& g) const {
  groups_.Create(g);
}
std::vector<domain::group::Group> GroupsAdapter::List() const { return groups_.List(); }
std::optional<domain::group::Group> GroupsAdapter::Get(const ActorID& id) const { return groups_.Get(id); }

// The type of the test picks the overload, here and again in the store, so no flag has to say
// whether it is a case or a sequence.
void CommentsAdapter::DeleteCommentsForTest(const test::Case& t) const {
  comments_.DeleteCommentsForTest(t);
}
void CommentsAdapter::DeleteCommentsForTest(const test::Sequence& t) const {
  comments_.DeleteCommentsForTest(t);
}
std::optional<domain::comment::Comment> CommentsAdapter::GetComment(int64_t id, const project::Project& p) const {
  return comments_.GetComment(id, p);
}
// The requester may be null, for a reader who is not signed in. It is passed on without being
// dereferenced here.
std::vector<domain::comment::Comment> CommentsAdapter::GetCommentsForTest(const test::Case& t,
                                                                          const project::Project& p,
                                                                          const domain::user::User* requester) const {
  return comments_.GetCommentsForTest(t, p, requester);
}
std::vector<domain::comment::Comment> CommentsAdapter::GetCommentsForTest(const test::Sequence& t,
                                                                          const project::Project& p,
                                                                          const domain::user::User* requester) const {
  return comments_.GetCommentsForTest(t, p, requester);
}
// The comment can be changed by the store, which is how its Id gets back to the caller after the
// insertion.
void CommentsAdapter::InsertComment(domain::comment::Comment& c, const test::Case& t,
                                    const domain::user::User& author) const {
  comments_.InsertComment(c, t, author);
}
void CommentsAdapter::InsertComment(domain::comment::Comment& c, const test::Sequence& t,
                                    const domain::user::User& author) const {
  comments_.InsertComment(c, t, author);
}
void CommentsAdapter::UpdateComment(domain::comment::Comment& c) const {
  comments_.UpdateComment(c);
}

std::vector<domain::user::User> TasksAdapter::GetAssigneesForTest(const TestID& test) const {
  return tasks_.GetAssigneesForTest(test);
}
// The lock is returned by value and lasts as long as the caller keeps the object. Ignoring the
// result would give the lock back at once, before the list is read or written.
domain::task::ListLock TasksAdapter::Lock(const std::string& username) const { return tasks_.Lock(username); }
void TasksAdapter::Add(const domain::task::List& list) const { tasks_.Add(list); }
// Hands all lists over in one call instead of calling Add for each, so how they are written
// together is up to the store.
void TasksAdapter::AddLists(const std::vector<domain::task::List>& lists) const { tasks_.AddLists(lists); }
domain::task::List TasksAdapter::Get(const std::string& username) const { return tasks_.Get(username); }

domain::system::SystemSettings SystemSettingsAdapter::GetSystemSettings() const {
  return settings_.GetSystemSettings();
}
// The settings can be changed by the insertion, unlike in the update below, which takes them as
// const.
void SystemSettingsAdapter::InsertSystemSettings(domain::system::SystemSettings& s) const {
  settings_.InsertSystemSettings(s);
}
void SystemSettingsAdapter::UpdateSystemSettings(const domain::system::SystemSettings& s) const {
  settings_.UpdateSystemSettings(s);
}

// The session store is held by pointer, unlike the SQL stores of the other adapters, and must be
// set, since no method here checks it.
std::optional<domain::user::User> SessionsAdapter::GetCurrent(platform::http::Request& request) const {
  return store_->GetCurrent(request);
}
// Needs only the answer, so it works when no user is known. EndFor below is for a known user and
// also takes the request.
void SessionsAdapter::Expire(platform::http::Answer& answer) const { store_->Expire(answer); }
void SessionsAdapter::StartFor(platform::http::Answer& answer, platform::http::Request& request,
                               const domain::user::User& user) const {
  store_->StartFor(answer, request, user);
}
void SessionsAdapter::EndFor(platform::http::Answer& answer, platform::http::Request& request,
                             const domain::user::User& user) const {
  store_->EndFor(answer, request, user);
}
void SessionsAdapter::Renew(platform::http::Answer& answer, platform::http::Request& request,
                            const domain::user::User& user) const {
  store_->Renew(answer, request, user);
}

// The project comes from the project store and the remaining answers from the dashboard store,
// which is why this adapter is built with two stores.
std::optional<project::Project> DashboardAdapter::GetProject(const ProjectID& id) const { return projects_.Get(id); }
std::vector<test::Case> DashboardAdapter::DashboardCases(const ProjectID& project) const {
  return dashboard_.CaseHeads(project);
}
std::vector<test::Sequence> DashboardAdapter::DashboardSequences(const ProjectID& project) const {
  return dashboard_.SequenceHeads(project);
}
// The variant is handed on as given; neither an empty nor an unknown one is treated specially
// here.
std::vector<test::CaseExecutionProtocol> DashboardAdapter::NewestCaseProtocols(const ProjectID& project,
                                                                         const std::string& variant) const {
  return dashboard_.NewestCaseProtocols(project, variant);
}
std::vector<test::SequenceExecutionProtocol> DashboardAdapter::NewestSequenceProtocols(
    const ProjectID& project, const std::string& variant) const {
  return dashboard_.NewestSequenceProtocols(project, variant);
}

// The target follows from the project's owner, name and current image below the data directory.
// The returned text is the one the file function gives, and storing it with the project is left to
// the caller.
std::string UploadsAdapter::WriteUpload(std::string_view source, std::string_view fileName,
                                        const project::Project& p) const {
  return store::storeuploads::WriteUploadToFile(source, fileName, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
}

void ProjectCreationAdapter::Create(project::Project& p, std::vector<test::Case>& cases,
                                    std::vector<test::Sequence>& sequences, std::string_view imageSource) const {
  // Only prepares the image, with its place taken from the project as it is before Create. The
  // writing is left to the callback below.
  store::storeuploads::NewProjectImage image(imageSource, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
  // The store gets the writing and the discarding of the image as callbacks, so that it can run
  // them at the right point of its own work. Both refer to the local image, so they may be called
  // only until Create returns.
  projects_.Create(p, cases, sequences, [&] { return image.Write(); }, [&] { image.Discard(); });
}

// Uses the same place as WriteUpload but takes no file name, since the source is known to be the
// project's image.
std::string UploadsAdapter::WriteProjectImage(std::string_view source, const project::Project& p) const {
  return store::storeuploads::WriteProjectImageToFile(source, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
}

// Gives each adapter a store object of its own; two adapters may well hold the same type, as those
// for case rows and sequence rows do. They still see the same data, because all of them work over
// the one engine.
Stores NewStores(platform::mapper::Engine& engine, const std::string& dataDir) {
  // The order follows the declaration of Stores, as designated initializers demand. A member not
  // named here would be a null pointer, noticed only when a route uses it.
  return Stores{
      .cases = std::make_shared<const CasesAdapter>(store::CasesSQL(engine)),
      .sequences = std::make_shared<const SequencesAdapter>(store::SequencesSQL(engine)),
      .projects = std::make_shared<const ProjectsAdapter>(store::ProjectsSQL(engine), dataDir),
      .protocols = std::make_shared<const ProtocolsAdapter>(store::ProtocolsSQL(engine)),
      .dashboard = std::make_shared<const DashboardAdapter>(store::ProjectsSQL(engine), store::DashboardSQL(engine)),
      .users = std::make_shared<const UsersAdapter>(store::UsersSQL(engine)),
      .groups = std::make_shared<const GroupsAdapter>(store::GroupSQL(engine)),
      .owners = std::make_shared<const store::OwnersSQL>(engine),
      .comments = std::make_shared<const CommentsAdapter>(store::CommentsSQL(engine)),
      .tasks = std::make_shared<const TasksAdapter>(store::TaskSQL(engine)),
      .systemSettings = std::make_shared<const SystemSettingsAdapter>(store::SystemSettingsSQL(engine)),
      .caseRows = std::make_shared<const CaseRowsAdapter>(store::TestListsSQL(engine)),
      .sequenceRows = std::make_shared<const SequenceRowsAdapter>(store::TestListsSQL(engine)),
      .projectCreation = std::make_shared<const ProjectCreationAdapter>(store::ProjectsSQL(engine), dataDir),
      .versionResults = std::make_shared<const VersionResultsAdapter>(store::VersionResultsSQL(engine)),
  };
}

}  // namespace vrn::web::routing
