/*
 * Pairs the change of a project's rows with the change of its files. Creation hands the store two
 * callbacks that write and discard the image inside its transaction; deletion moves the files
 * aside first and settles them once the outcome for the rows is known.
 */
#include "store/project_files.h"

#include <utility>

#include "store/storeuploads/storeuploads.h"

namespace vrn::store {

namespace project = domain::project;

ProjectFiles::ProjectFiles(platform::mapper::Engine& engine, std::string dataDir)
    : projects_(engine), dataDir_(std::move(dataDir)) {}

void ProjectFiles::Create(project::Project& p, std::vector<domain::test::Case>& cases,
                          std::vector<domain::test::Sequence>& sequences, std::string_view imageSource) const {
  storeuploads::NewProjectImage image(imageSource, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
  // The store writes the image only after its check for a taken name, and discards it when a later
  // step fails.
  projects_.Create(
      p, cases, sequences, [&] { return image.Write(); }, [&] { image.Discard(); });
}

void ProjectFiles::Delete(const domain::id::ProjectID& id) const {
  storeuploads::ProjectFilesAside files({dataDir_, id.Owner(), id.Project(), ""});
  try {
    projects_.Delete(id);
  } catch (...) {
    // The rows were not deleted, so their files return before the caller sees the error.
    files.Restore();
    throw;
  }
  files.Remove();
}

std::string ProjectFiles::WriteProjectImage(std::string_view source, const project::Project& p) const {
  return storeuploads::WriteProjectImageToFile(source, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
}

std::string ProjectFiles::WriteUpload(std::string_view source, std::string_view fileName,
                                      const project::Project& p) const {
  return storeuploads::WriteUploadToFile(source, fileName, {dataDir_, p.Owner.Actor(), p.Name, p.Image});
}

}  // namespace vrn::store
