#pragma once
// What the web may ask of the project store (store::ProjectsSQL, and for the
// writes that take the project's files along store::ProjectFiles). Getters
// answer nullopt when the project does not exist; a write of a project
// that is gone fails with a failure of the kind NotFound, one that clashes
// with what is stored with the kind of the clash (failure/failure.h).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"

namespace vrn::ports {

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

// A new project, stored whole or not at all.
class ProjectCreator {
 public:
  virtual ~ProjectCreator() = default;
  // Stores the project with its first tests in one transaction, only when
  // its owner has no project of its name yet (else a failure of the kind
  // NameTaken). The image source, a data URL from the browser, becomes the
  // project's image file and its path p.Image; a text that does not begin
  // with "data:image" is no image, and a data URL that cannot be used is a
  // failure of the kind Invalid. Nothing is stored, and no image file
  // left, on any failure; on success the row ids are written into the tests.
  virtual void Create(domain::project::Project& p, std::vector<domain::test::Case>& cases,
                      std::vector<domain::test::Sequence>& sequences, std::string_view imageSource) const = 0;
};

// What a project's download holds, the other way round: the project, then
// each of its cases that has a version, then each of its sequences, as the
// case and sequence streamers hand them out, all read in one read
// transaction, so that the file shows the project as it was at one moment
// (no sequence holds a case that the cases do not). Each part is handed on
// as it is read; a visitor returns false to stop the read, and runs on the
// caller's thread, while the read itself may run ahead on a thread of its
// own. A project that is gone is a failure of the kind NotFound.
class ProjectFileReader {
 public:
  struct Visitor {
    std::function<bool(const domain::project::Project&)> project;
    std::function<bool(domain::test::Case&)> eachCase;
    std::function<bool(domain::test::Sequence&)> eachSequence;
  };
  virtual ~ProjectFileReader() = default;
  virtual void ReadProjectFile(const domain::id::ProjectID& id, const Visitor& visit) const = 0;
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

// The project of a request's path, for its loader: read with what the
// request's user (nullptr: a visitor) holds in it, and with its other parts
// read from the store when first asked for.
class ProjectStore {
 public:
  virtual ~ProjectStore() = default;
  virtual std::optional<domain::project::Project> Load(const domain::id::ProjectID& id,
                                                       const domain::user::User* caller) const = 0;
};

// The label and SUT-version writes: each saves one part of a stored project
// and nothing else, in one transaction, so that a write never puts back
// what a concurrent request changed elsewhere in the record.

// The project's labels, matched with the stored ones by name.
class ProjectLabelsSaver {
 public:
  virtual ~ProjectLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::ProjectID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's whole set of SUT versions, each saved under its name.
class ProjectVersionsSaver {
 public:
  virtual ~ProjectVersionsSaver() = default;
  virtual void SaveVersions(const domain::id::ProjectID& id,
                            const std::map<std::string, domain::project::Version>& versions) const = 0;
};

class SUTVersionAdder {
 public:
  virtual ~SUTVersionAdder() = default;
  // Stores the version with its variants in the project unless the project
  // has a version of that name, and nothing else of the project: true when
  // it stored it.
  virtual bool AddVersion(const domain::id::ProjectID& project, const domain::project::Version& version) const = 0;
};

}  // namespace vrn::ports
