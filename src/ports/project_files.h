#pragma once
// The files kept beside a project (store::ProjectFiles): its image and the
// files that testers add to their runs. A source that cannot become a file
// as it was sent is a failure of the kind Invalid; every other failure of a
// writer is one of the disk.

#include <string>
#include <string_view>

#include "domain/project/project.h"

namespace vrn::ports {

class ProjectImageWriter {
 public:
  virtual ~ProjectImageWriter() = default;
  // Stores a data URL of an image as the project's image file and returns
  // its path; any other source is no new image and gives the project's
  // current image. Invalid for a data URL that is no image.
  virtual std::string WriteProjectImage(std::string_view source, const domain::project::Project& p) const = 0;
};

class UploadWriter {
 public:
  virtual ~UploadWriter() = default;
  // Stores the data URL as a new file of the project's uploads, named after
  // a safe form of fileName, and returns its path, which is its address too
  // once each segment is percent-encoded. Invalid for a source that is no
  // data URL, is no valid Base64 or is too large.
  virtual std::string WriteUpload(std::string_view source, std::string_view fileName,
                                  const domain::project::Project& project) const = 0;
};

}  // namespace vrn::ports
