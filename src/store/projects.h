#pragma once
// ProjectsSQL: projects with their SUT versions, labels, roles and user
// memberships. A save writes all of it in one transaction, bringing the
// stored rows into line by name so that the row ids (and with them the
// links of cases, sequences and tasks) of everything that stays are kept.
// Reads assemble any number of projects with a fixed number of queries.
//
// An owner name without an owners row is an error ("no owner with name
// %#v") for every operation that names one, not a missing project.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/mapper/engine.h"
#include "ports/projects.h"

namespace vrn::store {

class ProjectsSQL : public domain::id::ProjectExistenceChecker,
                    public ports::ProjectAdder,
                    public ports::ProjectSettingsSaver,
                    public ports::ProjectAccessUpdater,
                    public ports::ProjectLabelUpdater,
                    public ports::ProjectLister,
                    public ports::ProjectStore,
                    public ports::ProjectFileReader,
                    public ports::ProjectLabelsSaver,
                    public ports::ProjectVersionsSaver,
                    public ports::SUTVersionAdder {
 public:
  explicit ProjectsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Inserts the project, or overwrites every column of the stored one of
  // its owner and name; then saves its versions, labels, roles and members
  // (who keep their stored member-since date; new members get now). A
  // member whose role the project lacks fails the whole save.
  void Add(const domain::project::Project& p) const override;
  // A new project with its first tests, in one transaction: only when its
  // owner has no project of its name yet (else the NameTaken failure). Once the
  // name is found free, writeImage (when given) makes the project's image
  // and returns its path, the project's Image; then the project is stored as
  // Add stores it, then the cases and then the sequences (whose versions name
  // cases of the project) as new tests, each in list order. The cases are
  // copies of an export's: each version keeps the SUT versions and variants
  // it lists, as CasesSQL::CreateCopy keeps them. Every test must
  // belong to the project. Any failure, writeImage's included, stores
  // nothing, and once writeImage was called, discardImage (when given)
  // takes back what it wrote: before the rollback, unless the commit itself
  // failed. On success the row ids are written into the tests and the image
  // path into p.
  void Create(domain::project::Project& p, std::vector<domain::test::Case>& cases,
              std::vector<domain::test::Sequence>& sequences, const std::function<std::string()>& writeImage,
              const std::function<void()>& discardImage = nullptr) const;
  // The project with all its parts, read together.
  std::optional<domain::project::Project> Get(const domain::id::ProjectID& id) const;
  // The project read in part, for a request: in one statement its own
  // fields and what the caller (nullptr: a visitor) holds in it, which
  // GetPermissions, GetRole and IsMember answer from; its SUT versions,
  // labels, members and roles from this store when first asked for, each
  // at most once (the members with the roles in one read). nullopt when
  // the owner has no project of the name.
  std::optional<domain::project::Project> Load(const domain::id::ProjectID& id,
                                               const domain::user::User* caller) const override;
  // The project as Get reads it, then its cases and its sequences as
  // CasesSQL::List and SequencesSQL::List give them, a page at a time and
  // all in one read transaction, so that the file is one moment's project. A project that does not exist is the NotFound failure
  // "no project with name %#v".
  void ReadProjectFile(const domain::id::ProjectID& id, const Visitor& visit) const override;
  bool Exists(const domain::id::ProjectID& id) const override;
  // Removes the project and, through the schema, everything below it. A
  // project that does not exist is the NotFound failure "no project with name
  // %#v".
  void Delete(const domain::id::ProjectID& id) const;
  // Writes the description and the visibility of the stored project and,
  // when one is given, its image path; nothing else of it. A project that
  // does not exist is the NotFound failure "no project with name %#v".
  void SaveSettings(const domain::id::ProjectID& id, const std::string& description,
                    domain::visibility::Visibility visibility, const std::optional<std::string>& image) const override;
  // Changes who holds which role on what is stored, not on a copy read
  // earlier: in one write transaction the stored project is read whole and
  // handed to change, which edits its Roles and UserMembers, or throws to
  // leave everything as it was (the exception comes back as it was thrown,
  // not inside the rollback's CombinedError). Then only the roles and memberships
  // that differ are written: new members are members since now, the others
  // keep their date. A member whose role the project no longer has fails
  // the whole change with "no role with the name %v". A project that does
  // not exist is the NotFound failure "no project with name %#v", and change is
  // not called.
  void UpdateAccess(const domain::id::ProjectID& id,
                    const std::function<void(domain::project::Project&)>& change) const override;
  // Each brings only the project's labels, or only its SUT versions with
  // their variants, into line with the given ones, as Add does for them;
  // nothing else of the stored project is written, so a concurrent save of
  // its other parts stays. A project that does not exist is the Error
  // "no project with name %#v".
  void SaveLabels(const domain::id::ProjectID& id, const std::vector<domain::project::Label>& labels) const override;
  void SaveVersions(const domain::id::ProjectID& id,
                    const std::map<std::string, domain::project::Version>& versions) const override;
  // Adds the SUT version with its variants unless the project has a version
  // of that name already, in one transaction, and writes nothing else: true
  // when it added it. Of two adds of one name at once, one adds it.
  bool AddVersion(const domain::id::ProjectID& id, const domain::project::Version& version) const override;
  // Renames a stored label in place, so that its links stay (see
  // renameProjectRowLabel for the errors: a missing project or label is a
  // NotFound failure, a name another label has a NameTaken failure).
  void RenameProjectLabel(const domain::project::Project& p, const domain::project::Label& oldLabel,
                          const domain::project::Label& newLabel) const override;

  // Lists, each by name in ascending byte order.
  std::vector<domain::project::Project> ListAll() const override;
  std::vector<domain::project::Project> ListPublic() const override;
  std::vector<domain::project::Project> ListInternal() const override;
  // The actor's own private projects.
  std::vector<domain::project::Project> ListPrivate(const domain::id::ActorID& actor) const override;
  // The actor's own projects in any visibility.
  std::vector<domain::project::Project> ListForOwner(const domain::id::ActorID& actor) const override;
  // The projects the actor is a member of.
  std::vector<domain::project::Project> ListForMember(const domain::id::ActorID& actor) const override;
  // What the actor may see: public and internal projects and those the
  // actor is a member of, each once.
  std::vector<domain::project::Project> ListForActor(const domain::id::ActorID& actor) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
