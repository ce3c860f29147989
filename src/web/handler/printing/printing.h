#pragma once
// The printouts of a project: print views of the case and sequence lists and
// of one case or sequence (in the print frame, for the browser's print
// dialog), print views of the protocol list and of the protocols of the
// chosen test (in the project's frame), and the PDF of one stored protocol
// of a case or a sequence. Every route needs DisplayProject and changes
// nothing; each print view also answers its content alone for a fragment
// request ("fragment" true).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/project/project.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "platform/pdf/document.h"
#include "web/handler/list/row_listers.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::printing {

// GET P/testcases/print: the cases that have a version, by name.
platform::http::Handler CasesListGet(std::shared_ptr<const TestCaseLister> lister);
// GET P/testcases/:testcase/print: the version the form value "version"
// selects (the newest without one), with its steps.
void CaseGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/testsequences/print: every sequence, by name.
platform::http::Handler SequencesListGet(std::shared_ptr<const TestSequenceLister> lister);
// GET P/testsequences/:testsequence/print: the selected version with its cases.
void SequenceGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/protocols/print: the protocol list page as it is, for printing.
platform::http::Handler ProtocolsListGet(list::ProtocolListStores stores);
// GET P/protocols/testcases/print and P/protocols/testsequences/print: the
// protocols of the test that the cookies "type" and "selected" choose; the
// page's script reads them.
void CaseProtocolsGet(platform::http::Answer& w, platform::http::Request& r);
void SequenceProtocolsGet(platform::http::Answer& w, platform::http::Request& r);

// An image of a step's observed behaviour, ready for the document.
struct Attachment {
  std::string bytes;
  platform::pdf::ImageType type = platform::pdf::ImageType::PNG;
};

// Where the images of a protocol come from. A target that names a file
// (a path from "/") is read only from the project's own uploads; any other
// target is an address on the web, fetched only where that is allowed.
class AttachmentSource {
 public:
  virtual ~AttachmentSource() = default;
  // The image the Markdown target names in the project. A target that
  // cannot be had throws UnavailableAttachment with a short reason; any
  // other exception is a failure of the source.
  virtual Attachment Fetch(const std::string& target, const domain::project::Project& project) const = 0;
};

class UnavailableAttachment : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// POST P/protocols/testcases/:testcase/:protocol/pdf and
// P/protocols/testsequences/:testsequence/:protocol/pdf: the protocol that
// the form values "protocolNr" and "testVersion" name, as an A4 PDF
// download named "<project>-<test>-<version>-<number>.pdf" (without commas).
struct CasePdfStores {
  std::shared_ptr<const CaseProtocolLister> Protocols;
  std::shared_ptr<const AttachmentSource> Images;
};
platform::http::Handler ProtocolCasePdf(CasePdfStores stores);
struct SequencePdfStores {
  std::shared_ptr<const SequenceProtocolLister> Protocols;
  std::shared_ptr<const CaseProtocolLister> CaseProtocols;  // the runs of its cases
  std::shared_ptr<const TestCaseGetter> Cases;              // the versions they ran
  std::shared_ptr<const AttachmentSource> Images;
};
platform::http::Handler ProtocolSequencePdf(SequencePdfStores stores);

}  // namespace vrn::web::handler::printing
