#pragma once
// ProjectFiles: the writes of a project that reach its files below the data
// directory as well as its rows: its creation with its image, its deletion
// with its image and uploads, and the writes of those files (storeuploads).
// It holds the projects' store and the data directory; the rows' rules are
// ProjectsSQL's, the files' storeuploads'.

#include <string>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/mapper/engine.h"
#include "ports/project_files.h"
#include "ports/projects.h"
#include "store/projects.h"

namespace vrn::store {

class ProjectFiles : public ports::ProjectCreator,
                     public ports::ProjectDeleter,
                     public ports::ProjectImageWriter,
                     public ports::UploadWriter {
 public:
  // dataDir: the configured data directory, below which the projects' files lie.
  ProjectFiles(platform::mapper::Engine& engine, std::string dataDir);

  // ProjectsSQL::Create with the image source written as the project's
  // image file inside the creation; a creation that fails leaves no image
  // file.
  void Create(domain::project::Project& p, std::vector<domain::test::Case>& cases,
              std::vector<domain::test::Sequence>& sequences, std::string_view imageSource) const override;
  // ProjectsSQL::Delete, taking the project's folder of files along: the
  // files go aside first, so that a deletion that fails finds them again
  // and one that succeeds leaves none under the project's name.
  void Delete(const domain::id::ProjectID& id) const override;
  std::string WriteProjectImage(std::string_view source, const domain::project::Project& p) const override;
  std::string WriteUpload(std::string_view source, std::string_view fileName,
                          const domain::project::Project& project) const override;

 private:
  ProjectsSQL projects_;
  std::string dataDir_;
};

}  // namespace vrn::store
