#pragma once
// The images of a protocol's steps for its PDF: uploads of the project, read
// from its own uploads folder, and images on other web servers, fetched
// only when the configuration allows it.

#include <string>

#include "platform/fetch/fetch.h"
#include "web/handler/printing/printing.h"

namespace vrn::web::routing {

class AttachmentsAdapter final : public handler::printing::AttachmentSource {
 public:
  // dataDir: the configured data directory. Web addresses are fetched only
  // with fetchRemote, under the limits, from the peers allowed.
  AttachmentsAdapter(std::string dataDir, bool fetchRemote, platform::fetch::Limits limits = {},
                     platform::fetch::Peers peers = platform::fetch::Peers::Public)
      : dataDir_(std::move(dataDir)), fetchRemote_(fetchRemote), limits_(limits), peers_(peers) {}

  handler::printing::Attachment Fetch(const std::string& target,
                                      const domain::project::Project& project) const override;

 private:
  handler::printing::Attachment upload(const std::string& target, const domain::project::Project& project) const;
  handler::printing::Attachment remote(const std::string& target) const;

  std::string dataDir_;
  bool fetchRemote_;
  platform::fetch::Limits limits_;
  platform::fetch::Peers peers_;
};

}  // namespace vrn::web::routing
