// The PDF of a stored protocol: A4 pages with a title, the protocol's
// information lines, the version's description and precondition results,
// then every step with its result, expected and actual result and the images
// of what was observed. A sequence protocol is followed by each of its case
// protocols, each on a new page.

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "domain/id/id.h"
#include "domain/project/permissions.h"
#include "domain/test/protocol.h"
#include "domain/test/result.h"
#include "domain/test/test.h"
#include "failure/failure.h"
#include "platform/http/disposition.h"
#include "platform/pdf/document.h"
#include "platform/text/text.h"
#include "platform/timeutil/time.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"
#include "web/handler/printing/printing.h"
#include "web/util/images.h"
#include "web/util/markdown.h"

namespace vrn::web::handler::printing {

namespace http = platform::http;
namespace pdf = platform::pdf;
using domain::project::Permissions;
using domain::test::CaseExecutionProtocol;
using domain::test::SequenceExecutionProtocol;

namespace {

// The writer's default margin is 28.35 points; the sides get two and a half times it.
constexpr double kSideMargin = 25.003125;
// The margins are in millimetres: 28.35 points are 28.35 / 72 * 25.4 = 10.00125. The top margin is
// that once, the page break distance twice and the cell margin a tenth of it.
constexpr double kTopMargin = 10.00125;
constexpr double kPageBreak = 20.0025;
constexpr double kCellMargin = 1.000125;
// Values form a column from 60 to 60 + 115 = 175, which ends before the right margin of an A4 page
// at 210 - 25 = 185. Labels stand to the left of it.
constexpr double kValueX = 60;
constexpr double kValueWidth = 115;
constexpr double kImageWidth = 50;
constexpr std::string_view kProductAddress = "https://verantis.dev";
constexpr std::string_view kFont = "Arial";
// Compared exactly with the result of extensionOf, so the entries are lower case and include the
// dot.
const std::vector<std::string> kImageExtensions = {".gif", ".jpg", ".jpeg", ".png"};

// Declared ahead of its definition because the constructor below calls it.
void setUpDocument(pdf::Document& doc);

// One document under construction, with what its layout needs: set up,
// with its first page and its own code-page translator.
struct ProtocolDocument {
  ProtocolDocument(const domain::project::Project& p, const AttachmentSource& s)
      : cp1252(doc.CodePage("cp1252")), project(p), images(s) {
    setUpDocument(doc);
  }

  // Must stay declared before cp1252: members are initialised in the order of their declaration,
  // and the translator is made from the document.
  pdf::Document doc;
  pdf::CodePage cp1252;
  // Both references are borrowed. The handlers keep the project and the image source alive until
  // the PDF has been built.
  const domain::project::Project& project;
  const AttachmentSource& images;
  std::map<std::string, std::string> unusable;  // images that could not be had, with the reason
};

bool containsString(const std::vector<std::string>& list, std::string_view s) {
  for (const std::string& item : list) {
    if (item == s) return true;
  }
  return false;
}

std::string removeCommas(std::string s) {
  std::erase(s, ',');
  return s;
}

// The extension of the target's last path element, from its last dot on.
std::string_view extensionOf(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  // The path is cut at the last slash first, so that a dot in a directory is not taken for an
  // extension: "/a.b/shot.png" gives ".png", and "/a.b/shot" gives an empty view.
  const std::string_view element = slash == std::string_view::npos ? target : target.substr(slash + 1);
  const std::size_t dot = element.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : element.substr(dot);
}

// The zone's abbreviation: the local zone's where the offset is the local
// one at that instant, "UTC" for offset 0, else the offset once more.
std::string zoneName(const platform::timeutil::Time& t, const std::string& offset) {
  const std::time_t unix = static_cast<std::time_t>(t.Unix());
  std::tm local{};
  // The offset is compared for the instant of the protocol, not for today, so a run in winter
  // keeps its winter abbreviation when it is printed in summer.
  if (localtime_r(&unix, &local) && local.tm_gmtoff == t.Offset() && local.tm_zone) return local.tm_zone;
  if (t.Offset() == 0) return "UTC";
  return offset;
}

// "2026-01-02 10:00:00.5 +0100 CET": the fraction only when there is one.
std::string executionTime(const platform::timeutil::Time& t) {
  std::string fraction;
  if (t.Nanosecond() != 0) {
    // Nine digits keep the leading zeros: 5000000 nanoseconds become ".005000000" and then ".005".
    // The loop that strips zeros ends before the dot, because the value is not 0 and so has
    // another digit.
    fraction = fmt::format(".{:09d}", t.Nanosecond());
    while (fraction.back() == '0') fraction.pop_back();
  }
  const int offsetMinutes = t.Offset() / 60;
  // The sign comes from the whole offset and the digits from its absolute value. An offset of
  // -1800 seconds is -30 minutes and gives "-0030"; taken from the hours, which are 0, the minus
  // would be lost. Likewise -12600 seconds give "-0330".
  const std::string offset =
      fmt::format("{}{:02d}{:02d}", offsetMinutes < 0 ? '-' : '+', std::abs(offsetMinutes) / 60,
                  std::abs(offsetMinutes) % 60);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} {} {}", t.Year(), t.Month(), t.Day(), t.Hour(),
                     t.Minute(), t.Second(), fraction, offset, zoneName(t, offset));
}

template <class Protocol>
std::string tester(const Protocol& p) {
  return p.IsAnonymous ? "Anonymous" : p.UserName;
}

// Margins, page break and footer are set before the first page is added, so that they hold from
// that page on.
void setUpDocument(pdf::Document& doc) {
  doc.SetMargins(kSideMargin, kTopMargin, kSideMargin);
  doc.SetAutoPageBreak(true, kPageBreak);
  doc.SetCellMargin(kCellMargin);
  // The footer is kept in the document it refers to, so the document must not be moved or copied
  // once this has run. ProtocolDocument is therefore built in place and passed on by reference.
  // The page number is read when the footer runs, not when it is set.
  doc.SetFooter([&doc] {
    doc.SetY(-15);
    doc.SetX(doc.LeftMargin());
    doc.SetFont(kFont, "I", 8);
    doc.Cell(0, 10, kProductAddress, pdf::Align::Left, kProductAddress);
    doc.Cell(0, 10, fmt::format("Page {}", doc.PageNo()), pdf::Align::Center);
  });
  doc.AddPage();
}

// Writes a bold label and its value in the column at kValueX, where long values wrap within
// kValueWidth. The font is state of the document that carries over to the next text, which is why
// each part of the layout sets its own before it writes.
void printInfoLine(ProtocolDocument& d, std::string_view label, std::string_view value) {
  d.doc.SetFont(kFont, "B", 10);
  d.doc.Write(5, d.cp1252(label));
  d.doc.SetFont(kFont, "", 10);
  d.doc.SetX(kValueX);
  d.doc.MultiCell(kValueWidth, 5, d.cp1252(std::string(value) + "\n"), pdf::Align::Justify);
}

void printPreconditionItem(ProtocolDocument& d, std::string_view content, std::string_view result) {
  d.doc.SetFont(kFont, "", 10);
  // Content "Logged in" with result "ok" becomes "- Logged in (ok)". The text is translated before
  // it is split, so the lines are measured in the same encoding in which they are written.
  const std::string item = d.cp1252("- " + std::string(content) + " (" + std::string(result) + ")");
  for (const std::string& line : d.doc.SplitLines(item, kValueWidth)) {
    // Set again for every line, because a line break would otherwise let the next line start
    // outside the value column.
    d.doc.SetX(kValueX);
    d.doc.Write(5, line);
    d.doc.Write(5, "\n");
  }
}

// The lines both kinds of protocol show after the result.
template <class Protocol>
void printRunLines(ProtocolDocument& d, const Protocol& p) {
  // Works for case and sequence protocols alike because both types have these fields under the
  // same names; a field renamed in only one of them no longer compiles here.
  printInfoLine(d, "ProtocolNr: ", std::to_string(p.ProtocolNr));
  printInfoLine(d, "Executed on: ", executionTime(p.ExecutionDate));
  printInfoLine(d, "Tester: ", tester(p));
  printInfoLine(d, "SUTVersion: ", p.SUTVersion);
  printInfoLine(d, "SUTVariant: ", p.SUTVariant);
}

void addProtocolInfoCase(ProtocolDocument& d, const CaseExecutionProtocol& p) {
  d.doc.SetFont(kFont, "B", 18);
  d.doc.Write(8, d.cp1252(p.TestVersion.Test() + "\n"));
  printInfoLine(d, "Version: ", std::to_string(p.TestVersion.TestVersion()));
  printInfoLine(d, "Project: ", p.TestVersion.Project() + "\n");
  printInfoLine(d, "Result: ", domain::test::PrettyString(p.Result));
  printInfoLine(d, "Comment: ", util::CutMarkdown(p.Comment) + "\n");
  printRunLines(d, p);
}

void addProtocolInfoSequence(ProtocolDocument& d, const SequenceExecutionProtocol& p) {
  d.doc.SetFont(kFont, "B", 20);
  d.doc.Write(8, d.cp1252(p.TestVersion.Test() + "\n"));
  printInfoLine(d, "Version: ", std::to_string(p.TestVersion.TestVersion()));
  printInfoLine(d, "Project: ", p.TestVersion.Project() + "\n");
  printInfoLine(d, "Result: ", domain::test::PrettyString(p.Result) + "\n");
  printRunLines(d, p);
}

// Joins two sources: the description belongs to the test's version, the precondition results to
// the recorded run.
void addVersionInfo(ProtocolDocument& d, const std::string& description,
                    const std::vector<domain::test::PreconditionResult>& preconditions) {
  d.doc.Write(6, "\n");
  printInfoLine(d, "Description: ", description);
  d.doc.SetFont(kFont, "B", 10);
  // No line break follows the label, so the first precondition stands beside it in the value
  // column. With no preconditions the label stands alone.
  d.doc.Write(5, "Preconditions: ");
  for (const domain::test::PreconditionResult& pr : preconditions) {
    printPreconditionItem(d, pr.Precondition.Content, pr.Result);
  }
}

void addCaseInfo(ProtocolDocument& d, const domain::test::CaseVersion& v, const CaseExecutionProtocol& p) {
  addVersionInfo(d, v.Description, p.PreconditionResults);
}

void addSequenceInfo(ProtocolDocument& d, const domain::test::SequenceVersion& v,
                     const SequenceExecutionProtocol& p) {
  addVersionInfo(d, v.Description, p.PreconditionResults);
}

// In the place of an image that cannot be shown, a line that says so.
void noteMissingImage(ProtocolDocument& d, const std::string& target, const std::string& why) {
  d.doc.SetFont(kFont, "I", 9);
  d.doc.Write(5, d.cp1252("[Image not included: " + target + " (" + why + ")]") + "\n");
}

// The image under its target, fetched and decoded once per document; the
// reason when it cannot be had.
std::optional<std::string> ensureImage(ProtocolDocument& d, const std::string& target) {
  // An empty result means that the image is registered and can be placed. Failures are looked up
  // as well as successes, so a target that several steps use is tried only once, also across the
  // case protocols of a sequence, which share one document.
  if (d.doc.HasImage(target)) return std::nullopt;
  if (const auto known = d.unusable.find(target); known != d.unusable.end()) return known->second;
  std::optional<std::string> why;
  // Two kinds of failure end as a reason in the printout: an image that cannot be had and one that
  // the document does not accept. Any other exception from the source leaves this function and
  // ends the request without a PDF.
  try {
    const Attachment image = d.images.Fetch(target, d.project);
    why = d.doc.RegisterImage(target, image.type, image.bytes);
  } catch (const UnavailableAttachment& e) {
    why = e.what();
  }
  if (why) d.unusable.emplace(target, *why);
  return why;
}

void addAttachments(ProtocolDocument& d, const domain::test::StepExecutionProtocol& step) {
  d.doc.SetFont(kFont, "B", 10);
  const std::vector<std::string> targets = util::GetImagesFromMarkdown(step.ObservedBehavior);
  // Returns before the heading is written, so a step without images has no "Attachments" line.
  if (targets.empty()) return;
  d.doc.Write(6, "Attachments: \n");
  for (const std::string& target : targets) {
    // Targets with another extension are left out without a note and are never fetched; the note
    // below is for images that should have been shown.
    if (!containsString(kImageExtensions, extensionOf(target))) continue;
    if (const std::optional<std::string> why = ensureImage(d, target)) {
      noteMissingImage(d, target, *why);
      continue;
    }
    d.doc.Image(target, kImageWidth);
  }
}

void addCaseProtocolResults(ProtocolDocument& d, const CaseExecutionProtocol& p, const domain::test::CaseVersion& v) {
  d.doc.SetFont(kFont, "B", 14);
  d.doc.Write(8, "\n\nTest Step Results:\n");
  for (std::size_t i = 0; i < p.StepProtocols.size(); ++i) {
    const domain::test::StepExecutionProtocol& sp = p.StepProtocols[i];
    // The index is valid only because protocolVersion has refused protocols with more step
    // protocols than the version has steps. Fewer are allowed: with 2 step protocols for 3 steps,
    // the first two steps are printed and the third is left out.
    const domain::test::Step& step = v.Steps[i];
    d.doc.SetFont(kFont, "B", 12);
    d.doc.Write(6, std::to_string(i + 1) + ". " + d.cp1252(step.Action + "\n"));
    printInfoLine(d, "Result: ", domain::test::PrettyString(sp.Result));
    printInfoLine(d, "Expected Result: ", util::CutMarkdown(step.ExpectedResult));
    printInfoLine(d, "Actual Result: ", util::CutMarkdown(sp.ObservedBehavior));
    addAttachments(d, sp);
    d.doc.Write(6, "\n");
  }
}

// Builds the error but leaves throwing it to the caller. The client reads the general text, while
// the numbers that explain the mismatch go to the log only.
errors::HandlerError unprintable(const http::Request& r, std::string_view log) {
  return errors::ConstructStd(400, "Protocol not printable",
                              "The protocol refers to a version or to steps that its test does not have.", &r)
      .WithLog(log)
      .WithStackTrace(2)
      .Finish();
}

// The version the protocol was recorded for; a number that names none, or
// more step protocols than the version has steps, cannot be printed.
const domain::test::CaseVersion& protocolVersion(const domain::test::Case& c, const CaseExecutionProtocol& p,
                                                 const http::Request& r) {
  const int n = static_cast<int>(c.TestCaseVersions.size());
  const int v = p.TestVersion.TestVersion();
  if (v < 1 || v > n) {
    throw unprintable(r, fmt::format("Protocol {} of {} names version {} of {}.", p.ProtocolNr,
                                     platform::text::Quote(c.Name), v, n));
  }
  // Versions are stored with the highest number first, so version v stands at n - v: of 3
  // versions, version 3 is at index 0 and version 1 at index 2. The check above keeps the index
  // between 0 and n - 1. The result refers into the case, which has to outlive it.
  const domain::test::CaseVersion& version = c.TestCaseVersions[static_cast<std::size_t>(n - v)];
  if (p.StepProtocols.size() > version.Steps.size()) {
    throw unprintable(r, fmt::format("Protocol {} of {} holds {} step protocols for {} steps.", p.ProtocolNr,
                                     platform::text::Quote(c.Name), p.StepProtocols.size(), version.Steps.size()));
  }
  return version;
}

void addCaseProtocol(ProtocolDocument& d, const CaseExecutionProtocol& p, const domain::test::Case& c,
                     const http::Request& r) {
  // Checked before anything of this case is written, and it selects the version that supplies the
  // description and the steps below.
  const domain::test::CaseVersion& version = protocolVersion(c, p, r);
  addProtocolInfoCase(d, p);
  addCaseInfo(d, version, p);
  addCaseProtocolResults(d, p, version);
}

std::string buildPdfForCaseProtocol(ProtocolDocument& d, const CaseExecutionProtocol& p,
                                    const domain::test::Case& c, const http::Request& r) {
  addCaseProtocol(d, p, c, r);
  return d.doc.Output();
}

void addSequenceProtocolResults(ProtocolDocument& d, const SequenceExecutionProtocol& p,
                                const CaseProtocolLister& lc, const TestCaseGetter& tg, const http::Request& r) {
  // Prints the case protocols in the order in which the sequence protocol lists them. An exception
  // for any one of them abandons the whole document, so there is no PDF with a case missing.
  for (const domain::id::ProtocolID& id : p.CaseExecutionProtocols) {
    const CaseExecutionProtocol caseProtocol = lc.GetCaseExecutionProtocol(id);
    // The cast drops the version from the key: the store is asked for the test with all its
    // versions, and protocolVersion then picks the recorded one.
    const std::optional<domain::test::Case> c = tg.Get(static_cast<const domain::id::TestID&>(caseProtocol.TestVersion));
    if (!c) {
      // A failure page, not a 400 as for wrong form values: the client named only the sequence
      // protocol, and the reference that leads nowhere is in the stored data.
      throw errors::ConstructFailurePage(r)
          .WithLogf("Test Case not found: the case protocol {} of the sequence protocol names a test that is "
                    "not stored.",
                    id.DebugString())
          .WithStackTrace(1)
          .WithRequestDump(r)
          .Finish();
    }
    d.doc.AddPage();
    addCaseProtocol(d, caseProtocol, *c, r);
  }
}

std::string buildPdfForSequenceProtocol(ProtocolDocument& d, const SequenceExecutionProtocol& p,
                                        const domain::test::Sequence& s, const CaseProtocolLister& lc,
                                        const TestCaseGetter& tg, const http::Request& r) {
  const int n = static_cast<int>(s.SequenceVersions.size());
  const int v = p.TestVersion.TestVersion();
  // The same rule as in protocolVersion, applied to the sequence's own versions and before its
  // first line is written. The index n - v below relies on it.
  if (v < 1 || v > n) {
    throw unprintable(r, fmt::format("Protocol {} of {} names version {} of {}.", p.ProtocolNr,
                                     platform::text::Quote(s.Name), v, n));
  }
  addProtocolInfoSequence(d, p);
  addSequenceInfo(d, s.SequenceVersions[static_cast<std::size_t>(n - v)], p);
  addSequenceProtocolResults(d, p, lc, tg, r);
  return d.doc.Output();
}

// A form value as a number: 0 when it is absent or empty; a text that is
// no number is the client's mistake.
int formNumber(const http::Request& r, std::string_view field) {
  // Absent and empty are treated as one and give 0, which is handed on to the look-up like any
  // other number. Only text that ParseInt32 does not accept is refused here.
  const std::string text = r.FormValue(field).value_or("");
  if (text.empty()) return 0;
  if (const std::optional<int> n = platform::text::ParseInt32(text)) return *n;
  throw errors::ConstructStd(400, "Invalid protocol number",
                             "The protocol number and the test version have to be whole numbers.", &r)
      .WithLogf("The client sent {} {} that is no number.", field, platform::text::Quote(text))
      .WithStackTrace(1)
      .Finish();
}

// The test's protocol of the number, when it was recorded for the version:
// the one protocol is read by its key, however many runs the test has. The
// form named it, so one that is not stored is the client's mistake.
template <class Get>
auto findProtocol(const domain::id::TestID& test, int number, int version, const http::Request& r, const Get& get) {
  try {
    // The getter is passed in so that case and sequence protocols share this error handling; the
    // key combines test, version and number, so a number recorded for another version is not
    // found.
    return get(domain::id::ProtocolID(domain::id::TestVersionID(test, version), number));
  } catch (const failure::Failure& e) {
    // Only a missing protocol is turned into a 400. Other failures, such as those of the store,
    // are thrown on unchanged, so they are not blamed on the client.
    if (e.kind() != failure::Kind::NotFound) throw;
    throw errors::ConstructStd(400, "Protocol not found", "We couldn't find the requested protocol", &r)
        .WithLog("Invalid parameters sent by client.")
        .WithStackTrace(1)
        .WithCause(e)
        .Finish();
  }
}

void sendPdf(http::Answer& w, const std::string& project, const std::string& test, int version, int number,
             const std::string& bytes) {
  // Project "shop", test "Login, twice", version 2 and number 5 give "shop-Login twice-2-5.pdf".
  // The commas are removed from the finished name, so it does not matter which part they came
  // from.
  const std::string name = removeCommas(fmt::format("{}-{}-{}-{}.pdf", project, test, version, number));
  w.Header().Set("Content-Disposition", http::AttachmentDisposition(name));
  w.Header().Set("Content-Type", "application/pdf");
  // Last, because the headers have to be set before the body is written.
  w.Write(bytes);
}

}  // namespace

http::Handler ProtocolCasePdf(CasePdfStores stores) {
  // The handler takes over the shared pointers and keeps the stores alive between requests; the
  // document below only borrows the image source from it.
  return [l = std::move(stores.Protocols), images = std::move(stores.Images)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DisplayProject);
    if (!e.Case) throw e.Err();
    const int number = formNumber(r, "protocolNr");
    const int version = formNumber(r, "testVersion");
    const CaseExecutionProtocol p = findProtocol(e.Case->ID(), number, version, r, [&](const auto& id) {
      return l->GetCaseExecutionProtocol(id);
    });
    ProtocolDocument d(*e.Project, *images);
    // The PDF is complete in memory before the answer is touched. An exception while it is built,
    // such as a version that does not exist, can therefore still become an ordinary error answer.
    const std::string bytes = buildPdfForCaseProtocol(d, p, *e.Case, r);
    sendPdf(w, e.Project->Name, e.Case->Name, version, number, bytes);
  };
}

http::Handler ProtocolSequencePdf(SequencePdfStores stores) {
  // Needs two more stores than the case handler: the sequence protocol holds only the ids of its
  // case protocols, and these name the tests whose steps are printed with them.
  return [l = std::move(stores.Protocols), lc = std::move(stores.CaseProtocols), tg = std::move(stores.Cases),
          images = std::move(stores.Images)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DisplayProject);
    if (!e.Sequence) throw e.Err();
    const int number = formNumber(r, "protocolNr");
    const int version = formNumber(r, "testVersion");
    const SequenceExecutionProtocol p = findProtocol(e.Sequence->ID(), number, version, r, [&](const auto& id) {
      return l->GetSequenceExecutionProtocol(id);
    });
    // One document for the sequence and all its cases, so page numbers run on and images already
    // fetched are used again.
    ProtocolDocument d(*e.Project, *images);
    const std::string bytes = buildPdfForSequenceProtocol(d, p, *e.Sequence, *lc, *tg, r);
    sendPdf(w, e.Project->Name, e.Sequence->Name, version, number, bytes);
  };
}

}  // namespace vrn::web::handler::printing
