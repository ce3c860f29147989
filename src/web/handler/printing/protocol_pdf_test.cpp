// The protocol PDFs through the real route table over a real database, read
// back with poppler's tools: pdftotext for the text, pdfimages for the
// images, pdftoppm for a picture of the first page (saved below the build
// folder, to be looked at).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pdf/test_images.h"
#include "platform/testutil/testutil.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/results/results.h"

namespace vrn::web::handler::printing {
namespace {

namespace fs = std::filesystem;
using namespace handlertest::results;  // NOLINT: the fixture's names
namespace testimages = platform::pdf::testimages;
using ::testing::HasSubstr;
using ::testing::Not;

// Posts to the protocol PDF routes over stored test data and checks the answers: status, headers,
// page text, images and refusals. The fixture's constructor moves into the page base directory,
// writes the upload files and stores the case and sequence protocols. Most tests then call pdf(),
// which saves the answer as out.pdf, and read that file back through pagesOf, imagesIn or runTool.
// A later pdf() call in the same test overwrites the file, so its text has to be read before the
// next request.
std::string runTool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that does not open gives an empty text, and the exit status from pclose is dropped, so
  // a failing tool shows itself only in the checks on its output.
  if (!pipe) return out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A PDF's pages as pdftotext reads them with the layout kept, each line
// with its runs of blanks joined into one; empty lines dropped.
std::vector<std::vector<std::string>> pagesOf(const fs::path& pdf) {
  // The final "-" sends the text to standard output, where runTool reads it. The path goes into
  // the shell command without quotes, so it must hold no blanks.
  const std::string text = runTool("pdftotext -layout " + pdf.string() + " -");
  // One page exists from the start, so back() is valid before the first form feed has been seen.
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // pdftotext ends a page with a form feed and no newline, so getline delivers it at the head of
    // the next page's first line. Removing it and opening a new page puts the rest of that line on
    // the right page. Two form feeds in a row open two pages, which keeps the index of the later
    // ones correct.
    for (std::size_t ff; (ff = line.find('\f')) != std::string::npos;) {
      line.erase(ff, 1);
      pages.emplace_back();
    }
    // Runs are joined first, so at most one blank is left at either end for the next replacement:
    // "  a   b " becomes " a b " and then "a b".
    line = std::regex_replace(line, std::regex(" +"), " ");
    line = std::regex_replace(line, std::regex("^ | $"), "");
    if (!line.empty()) pages.back().push_back(line);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  // The form feed after the last page has opened one page too many, which the loop above takes off
  // again. Text without a single line leaves no page at all, so callers check the size before they
  // index.
  return pages;
}

// Counts placements, not distinct files: an image drawn twice is listed twice.
int imagesIn(const fs::path& pdf) { return platform::testutil::ImagesListed(runTool("pdfimages -list " + pdf.string())); }

// gtest builds a new fixture object for each test, so the uploads are written and the protocols
// are stored again before each one.
class ProtocolPdf : public testing::Test, public Results {
 protected:
  // The expected lines name the zone as CET or CEST, while the stored times are given with a bare
  // offset. Fixing the zone keeps these names independent of the machine; the 1 overwrites a TZ
  // that is already set, and tzset makes the C library take it up.
  static void SetUpTestSuite() {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }

  ProtocolPdf() {
    // Uploads are files below the working directory, as in the server.
    before_ = fs::current_path();
    // The upload paths below are relative, so the change of directory has to come before them, and
    // before_ has to be filled before the change.
    fs::current_path(handlertest::PageBasePath());
    fs::create_directories(kUploads);
    std::ofstream(fs::path(kUploads) / "1_shot.png", std::ios::binary) << testimages::PNG(80, 60);
    std::ofstream(fs::path(kUploads) / "2_photo.jpg", std::ios::binary) << testimages::JPEG(40, 40);
    std::ofstream(fs::path(kUploads) / "3_anim.gif", std::ios::binary) << testimages::GIF(30, 90);
    // The name and the first bytes are those of a PNG, so the file is found and accepted as an
    // upload and fails only when it is decoded.
    std::ofstream(fs::path(kUploads) / "4_broken.png", std::ios::binary) << "\x89PNG\r\n\x1A\n broken";
    fs::create_directories("data/projects/olivia/Private/uploads");
    // A valid image that does exist, in another project of the same owner. A reference to it must
    // be refused for its place, and could not fail merely because the file is absent or broken.
    std::ofstream("data/projects/olivia/Private/uploads/1_secret.png", std::ios::binary) << testimages::PNG(8, 8);
    addPrintedTests();
  }
  // The working directory belongs to the whole process; without this the next fixture would
  // remember the page base as the place to go back to.
  ~ProtocolPdf() override { fs::current_path(before_); }

  // The answer to the PDF route with the form body, and the PDF in a file.
  handlertest::Outcome pdf(const std::string& user, const std::string& path, const std::string& body) {
    // The path must already be percent-encoded and has no leading slash: "testcases/Quoted/1" is
    // posted to "/olivia/Public/protocols/testcases/Quoted/1/pdf".
    const auto out = Post(user, "/olivia/Public/protocols/" + path + "/pdf", body);
    // The body is written whatever the status, so after a refusal out.pdf holds the error page.
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when a tool opens it.
    std::ofstream(file_.Path() / "out.pdf", std::ios::binary) << out.answer.body;
    return out;
  }
  fs::path pdfFile() const { return file_.Path() / "out.pdf"; }

  static constexpr const char* kUploads = "data/projects/olivia/Public/uploads";

 private:
  // Each protocol after the first of its kind is a copy of an earlier one with some fields
  // changed, so an edit to p or sp also reaches the copies. Case runs 7, 8 and 11 are printable, 9
  // and 10 are not; of the sequence runs only 3 is.
  void addPrintedTests() {
    const ProjectID project(ActorID("olivia"), "Public");
    test::Case c;
    // The umlauts, the comma and the blank have to pass through the route, the heading and the
    // download name.
    c.Name = "Prüfung, Größe";
    c.Project = project;
    test::CaseVersion v1 = test::NewTestCaseVersion(1, false, "first", "Erste Fassung", {}, {}, {}, c.ID());
    v1.Steps = {{"Öffnen", "Offen", 1}};
    // The description prints its asterisks as typed, while the same markup in a step's expected
    // result is rendered: "Die *Kasse* € prüfen" stays, "Die **Kasse** ist offen" becomes "Die
    // Kasse ist offen".
    test::CaseVersion v2 = test::NewTestCaseVersion(2, false, "second", "Die *Kasse* € prüfen",
                                                    {{0, 0, "Kasse eingeschaltet"}, {0, 0, "Papier"}}, {}, {}, c.ID());
    v2.Steps = {{"Kasse öffnen", "Die **Kasse** ist offen", 1},
                {"Bild ansehen", "Alles zu sehen", 2},
                {"Schließen", "Zu", 3}};
    // Version 2 has to come first, because the preconditions are read back from index 0 just below
    // and version 1 has none.
    c.TestCaseVersions = {v2, v1};
    site.Stores().cases.Add(c);
    // Precondition results name the stored preconditions.
    const std::vector<test::Precondition> conditions = site.Stores().cases.Get(c.ID())->TestCaseVersions[0].Preconditions;

    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(c.ID(), 2);
    p.ProtocolNr = 7;
    p.SUTVersion = "v1";
    p.SUTVariant = "x";
    // The last argument is the offset from UTC in seconds: 3600 prints as +0100.
    p.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 1, 2, 10, 0, 5, 0, 3600);
    p.UserName = "Olga Prüferin";
    p.Result = test::PartiallySuccessful;
    // The expected first page shows this as "Mostly fine .": the bold markup goes, and the last
    // character is read back as a full stop.
    p.Comment = "Mostly **fine** 中";
    p.PreconditionResults = {{conditions.at(0), "ja"}, {conditions.at(1), "fehlt"}};
    // Two step protocols for three steps, so the third step must not be printed. The second text
    // holds eleven image references: four are placed, five are replaced by a note and two are
    // skipped without one.
    p.StepProtocols = {
        {{}, "Sie ist _offen_", test::Pass, "", true},
        {{},
         "Siehe ![a](/data/projects/olivia/Public/uploads/1_shot.png) und ![b](/data/projects/olivia/Public/uploads/2_photo.jpg)\n"
         "![c](/data/projects/olivia/Public/uploads/1_shot.png) ![d](/data/projects/olivia/Public/uploads/3_anim.gif)\n"
         "![gone](/data/projects/olivia/Public/uploads/9_gone.png) ![caps](/data/projects/olivia/Public/uploads/1_shot.PNG)\n"
         "![text](/data/projects/olivia/Public/uploads/notes.txt) ![up](/data/projects/olivia/Public/uploads/../../Private/uploads/1_secret.png)\n"
         "![other](/data/projects/olivia/Private/uploads/1_secret.png) ![web](http://127.0.0.1:9/x.png)\n"
         "![bad](/data/projects/olivia/Public/uploads/4_broken.png)",
         test::Fail, "", true},
    };
    site.Stores().protocols.AddCaseProtocol(p, {});

    test::CaseExecutionProtocol anonymous = p;
    anonymous.ProtocolNr = 8;
    anonymous.IsAnonymous = true;
    // The name stays in the stored record on purpose, so that a test can show it does not reach
    // the PDF.
    anonymous.UserName = "Hidden Person";
    anonymous.StepProtocols = {{{}, "ok", test::Pass, "", true}};
    site.Stores().protocols.AddCaseProtocol(anonymous, {});

    test::CaseExecutionProtocol beyond = anonymous;  // names a version the case does not have
    beyond.ProtocolNr = 9;
    beyond.TestVersion = TestVersionID(c.ID(), 5);
    // The copied results name preconditions of version 2, so the runs of other versions carry
    // none.
    beyond.PreconditionResults = {};
    site.Stores().protocols.AddCaseProtocol(beyond, {});

    test::CaseExecutionProtocol tooMany = anonymous;  // two step protocols for the one step of version 1
    tooMany.ProtocolNr = 10;
    tooMany.TestVersion = TestVersionID(c.ID(), 1);
    tooMany.PreconditionResults = {};
    tooMany.StepProtocols = {{{}, "a", test::Pass, "", true}, {{}, "b", test::Pass, "", true}};
    site.Stores().protocols.AddCaseProtocol(tooMany, {});

    // A printable run of version 1: its single step protocol, copied from the anonymous run,
    // matches the single step. The name and the flag both have to be reset, since the source of
    // the copy is anonymous.
    test::CaseExecutionProtocol first = anonymous;
    first.ProtocolNr = 11;
    first.TestVersion = TestVersionID(c.ID(), 1);
    first.PreconditionResults = {};
    first.UserName = "Erik";
    first.IsAnonymous = false;
    site.Stores().protocols.AddCaseProtocol(first, {});

    const std::optional<test::Case> stored = site.Stores().cases.Get(c.ID());
    test::Sequence s =
        test::NewTestSequence("Kette, lang", "Alles der Reihe nach", {{0, 0, "Strom"}}, {}, {*stored}, project);
    site.Stores().sequences.Add(s);
    const test::Precondition power = site.Stores().sequences.Get(s.ID())->SequenceVersions[0].Preconditions.at(0);
    test::SequenceExecutionProtocol sp;
    sp.TestVersion = TestVersionID(s.ID(), 1);
    sp.ProtocolNr = 3;
    sp.Result = test::Fail;
    sp.SUTVersion = "v2";
    sp.SUTVariant = "x";
    // A summer date with an offset of 7200 seconds, to be printed as "+0200 CEST" where the case
    // run in January prints "+0100 CET".
    sp.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 7, 1, 8, 30, 0, 0, 7200);
    sp.UserName = "Seq Tester";
    sp.PreconditionResults = {{power, "an"}};
    // The order of this list is the order in which the case protocols are printed: run 7 of
    // version 2, then run 11 of version 1.
    sp.CaseExecutionProtocols = {p.ID(), first.ID()};
    site.Stores().protocols.AddSequenceProtocol(sp, {});

    test::SequenceExecutionProtocol later = sp;  // names a version the sequence does not have
    later.ProtocolNr = 4;
    later.TestVersion = TestVersionID(s.ID(), 5);
    later.PreconditionResults = {};
    // Without case runs, the missing sequence version is the only thing that can make this
    // protocol unprintable.
    later.CaseExecutionProtocols = {};
    site.Stores().protocols.AddSequenceProtocol(later, {});

    test::SequenceExecutionProtocol holdingBeyond = later;  // a case run of a version the case lacks
    holdingBeyond.ProtocolNr = 5;
    // This time the sequence version exists, so the refusal has to come from case run 9 inside it.
    holdingBeyond.TestVersion = TestVersionID(s.ID(), 1);
    holdingBeyond.CaseExecutionProtocols = {beyond.ID()};
    site.Stores().protocols.AddSequenceProtocol(holdingBeyond, {});
  }

  fs::path before_;
  platform::testutil::TempDir file_;
};

// The lines as pagesOf returns them. The list stops before the second step's actual result, where
// the images and notes begin.
const std::vector<std::string> kCaseProtocolPage1 = {
    "Prüfung, Größe",
    "Version: 2",
    "Project: Public",
    "Result: Partially successful",
    "Comment: Mostly fine .",
    "ProtocolNr: 7",
    "Executed on: 2026-01-02 10:00:05 +0100 CET",
    "Tester: Olga Prüferin",
    "SUTVersion: v1",
    "SUTVariant: x",
    "Description: Die *Kasse* € prüfen",
    "Preconditions: - Kasse eingeschaltet (ja)",
    "- Papier (fehlt)",
    "Test Step Results:",
    "1. Kasse öffnen",
    "Result: Pass",
    "Expected Result: Die Kasse ist offen",
    "Actual Result: Sie ist offen",
    "2. Bild ansehen",
    "Result: Fail",
    "Expected Result: Alles zu sehen",
};

TEST_F(ProtocolPdf, ACaseProtocolPrintsItsInformationStepsAndImages) {
  const auto out = pdf("theo", "testcases/Pr%C3%BCfung%2C%20Gr%C3%B6%C3%9Fe/7", "protocolNr=7&testVersion=2");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  EXPECT_EQ(out.answer.headers.Get("Content-Type"), "application/pdf");
  // The plain name is reduced to ASCII: each umlaut and the ß become "_" and the comma is dropped.
  // The encoded name keeps the letters but drops the comma too. The two numbers are the test
  // version and the protocol number.
  EXPECT_EQ(out.answer.headers.Get("Content-Disposition"),
            "attachment; filename=\"Public-Pr_fung Gr__e-2-7.pdf\"; "
            "filename*=UTF-8''Public-Pr%C3%BCfung%20Gr%C3%B6%C3%9Fe-2-7.pdf");
  ASSERT_TRUE(out.answer.body.starts_with("%PDF-"));

  const auto pages = pagesOf(pdfFile());
  ASSERT_GE(pages.size(), 1u);
  // The minimum keeps the range inside a page shorter than expected, which then fails the
  // comparison instead of being read past its end.
  const std::vector<std::string> firstLines(pages[0].begin(),
                                            pages[0].begin() + std::min(pages[0].size(), kCaseProtocolPage1.size()));
  EXPECT_EQ(firstLines, kCaseProtocolPage1);
  // The images may push later text onto further pages, so these lines are searched for in the
  // whole document.
  std::vector<std::string> all;
  for (const auto& page : pages) all.insert(all.end(), page.begin(), page.end());
  const auto has = [&](const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); };
  EXPECT_TRUE(has("Attachments:"));
  EXPECT_FALSE(has("3. Schließen"));  // the third step has no protocol
  // Every page carries the footer with its own number.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(std::find(pages[i].begin(), pages[i].end(), "https://verantis.dev Page " + std::to_string(i + 1)) !=
                pages[i].end())
        << "page " << i + 1;
  }
  // The shot twice, the photo and the GIF: the shot is read once, placed twice.
  EXPECT_EQ(imagesIn(pdfFile()), 4);
  // What cannot be shown is noted in its place; capitals and other extensions are skipped.
  const std::string text = runTool("pdftotext " + pdfFile().string() + " -");
  for (const std::string note : {
           "[Image not included: /data/projects/olivia/Public/uploads/9_gone.png (no such upload)]",
           "[Image not included: /data/projects/olivia/Public/uploads/../../Private/uploads/1_secret.png (not "
           "among the project's uploads)]",
           "[Image not included: /data/projects/olivia/Private/uploads/1_secret.png (not among the project's "
           "uploads)]",
           "[Image not included: http://127.0.0.1:9/x.png (images from other servers are not fetched)]",
           "[Image not included: /data/projects/olivia/Public/uploads/4_broken.png (not a readable PNG: ",
       }) {
    // A long note can wrap, so all white space, line breaks included, is joined into single blanks
    // before the search. The note on the broken PNG is matched only up to its colon, which leaves
    // the decoder's own reason open.
    EXPECT_THAT(std::regex_replace(text, std::regex("\\s+"), " "), HasSubstr(note));
  }
  // A skipped reference leaves nothing behind, not even a note with its path.
  EXPECT_THAT(text, Not(HasSubstr("1_shot.PNG")));
  EXPECT_THAT(text, Not(HasSubstr("notes.txt")));

  const fs::path shots = fs::path(VRN_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  // Draws at most the first two pages, at 60 dpi. pdftoppm adds the page number to the given
  // prefix and pads it to the width of the page count, so the name checked below holds for a
  // document of fewer than ten pages.
  runTool("pdftoppm -png -r 60 -f 1 -l 2 " + pdfFile().string() + " " + (shots / "protocol-pdf").string());
  EXPECT_TRUE(fs::exists(shots / "protocol-pdf-1.png"));
}

// A protocol handed on as evidence quotes what the tester wrote: the
// Markdown markup goes, references become their characters, and
// punctuation stays as it was typed.
TEST_F(ProtocolPdf, TheTestersTextsPrintAsTheyWereTyped) {
  struct Row {
    std::string typed, printed;
  };
  const std::vector<Row> rows{
      {"Tom & Jerry", "Tom & Jerry"},
      {"a < b > c", "a < b > c"},
      {"&amp; and &lt;tag&gt; and &quot;", "& and <tag> and \""},
      {"run --force or ---all", "run --force or ---all"},
      {"Wait... done", "Wait... done"},
      {"\"double\" and 'single', it's", "\"double\" and 'single', it's"},
      {"*emphasis*, __strong__, ~~gone~~", "emphasis, strong, gone"},
      {"`a && b < c` as code", "a && b < c as code"},
      {"(c) 1/2 -> <-", "(c) 1/2 -> <-"},
      {"name\tresult\tok", "name result ok"},  // pasted tab-separated output
  };
  const ProjectID project(ActorID("olivia"), "Public");
  test::Case c;
  c.Name = "Quoted";
  c.Project = project;
  test::CaseVersion v = test::NewTestCaseVersion(1, false, "first", "Quotes", {}, {}, {}, c.ID());
  test::CaseExecutionProtocol p;
  p.TestVersion = TestVersionID(c.ID(), 1);
  p.ProtocolNr = 1;
  p.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 1, 2, 10, 0, 5, 0, 3600);
  p.UserName = "Olga";
  // Mixes the cases in one line: quotes, dashes and dots stay, the lone ampersand stays, and the
  // HTML tags go while their content remains.
  p.Comment = "He said \"it's -- fine...\" & <b>left</b>";
  // Each row becomes a step of its own, with the same text as the expected result and as the
  // tester's answer, so both places are checked. Steps count from 1.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    v.Steps.push_back({"Step " + std::to_string(i + 1), rows[i].typed, static_cast<int>(i + 1)});
    p.StepProtocols.push_back({{}, rows[i].typed, test::Pass, "", true});
  }
  // The braces copy the version, so it can be put into the case only after the loop has added its
  // steps.
  c.TestCaseVersions = {v};
  site.Stores().cases.Add(c);
  site.Stores().protocols.AddCaseProtocol(p, {});

  const auto out = pdf("theo", "testcases/Quoted/1", "protocolNr=1&testVersion=1");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  // In the order the document writes its text: the layout mode guesses
  // blanks from the distances of the glyphs, and drops those around "<".
  std::vector<std::string> lines;
  std::istringstream raw(runTool("pdftotext -raw " + pdfFile().string() + " -"));
  for (std::string line; std::getline(raw, line);) lines.push_back(line);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Comment: He said \"it's -- fine...\" & left"));
  // has() compares whole lines, so a row's text must be short enough to fit on one printed line
  // together with its label.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_TRUE(has("Expected Result: " + row.printed)) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("Actual Result: " + row.printed));
  }
}

TEST_F(ProtocolPdf, AnAnonymousRunPrintsAnonymousAsItsTester) {
  // The empty user is a visitor who is not logged in.
  const auto out = pdf("", "testcases/Pr%C3%BCfung%2C%20Gr%C3%B6%C3%9Fe/8", "protocolNr=8&testVersion=2");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  const auto pages = pagesOf(pdfFile());
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(std::find(pages[0].begin(), pages[0].end(), "Tester: Anonymous") != pages[0].end());
  // The whole document is searched here, not just the first page, since the name must not turn up
  // anywhere.
  EXPECT_THAT(runTool("pdftotext " + pdfFile().string() + " -"), Not(HasSubstr("Hidden Person")));
}

TEST_F(ProtocolPdf, ASequenceProtocolStartsEachCaseProtocolOnANewPage) {
  const auto out = pdf("mia", "testsequences/Kette%2C%20lang/3", "protocolNr=3&testVersion=1");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  EXPECT_EQ(out.answer.headers.Get("Content-Disposition"),
            "attachment; filename=\"Public-Kette lang-1-3.pdf\"; filename*=UTF-8''Public-Kette%20lang-1-3.pdf");
  const auto pages = pagesOf(pdfFile());
  // The sequence's own page and one for run 11 leave at least two for run 7 with its images.
  ASSERT_GE(pages.size(), 4u);
  // The twelfth line is already the footer, so no text of a case protocol may begin on the first
  // page.
  EXPECT_EQ(std::vector<std::string>(pages[0].begin(), pages[0].begin() + 12),
            (std::vector<std::string>{"Kette, lang", "Version: 1", "Project: Public", "Result: Fail", "ProtocolNr: 3",
                                      "Executed on: 2026-07-01 08:30:00 +0200 CEST", "Tester: Seq Tester",
                                      "SUTVersion: v2", "SUTVariant: x", "Description: Alles der Reihe nach",
                                      "Preconditions: - Strom (an)", "https://verantis.dev Page 1"}));
  // The case protocols follow in their order, each from the top of a page.
  std::vector<std::string> starts;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    // A page that starts a case protocol has the case name as its first line. Index 1 is then the
    // version and index 5 the protocol number, because name, version, project, result and comment
    // come before it; a run without a comment would shift the number.
    if (pages[i][0] == "Prüfung, Größe") starts.push_back(pages[i][1] + " / " + pages[i][5]);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"Version: 2 / ProtocolNr: 7", "Version: 1 / ProtocolNr: 11"}));
}

TEST_F(ProtocolPdf, ProtocolsThatCannotBeFoundOrPrintedAreRefused) {
  struct Case {
    std::string path, body;
    int status;
    std::string title;
  };
  // The path ends in 1 for each of the case rows, yet the row asking for protocol 7 succeeds: the
  // form body selects the protocol, not the number in the path.
  const std::string tc = "testcases/Pr%C3%BCfung%2C%20Gr%C3%B6%C3%9Fe/1";
  // Number and version must match as a pair, so run 7 asked for with version 1 is not found. A
  // protocol that exists but does not fit its test is "not printable", and 99999999999, too large
  // for 32 bits, is refused as a number before any lookup result matters.
  for (const auto& [path, body, status, title] : std::vector<Case>{
           {tc, "", 400, "Protocol not found"},
           {tc, "protocolNr=7&testVersion=1", 400, "Protocol not found"},
           {tc, "protocolNr=7&testVersion=02", 200, ""},
           {tc, "protocolNr=9&testVersion=5", 400, "Protocol not printable"},
           {tc, "protocolNr=10&testVersion=1", 400, "Protocol not printable"},
           {tc, "protocolNr=seven&testVersion=2", 400, "Invalid protocol number"},
           {tc, "protocolNr=7&testVersion=99999999999", 400, "Invalid protocol number"},
           {"testsequences/Kette%2C%20lang/3", "protocolNr=3&testVersion=2", 400, "Protocol not found"},
           {"testsequences/Kette%2C%20lang/4", "protocolNr=4&testVersion=5", 400, "Protocol not printable"},
           {"testsequences/Kette%2C%20lang/5", "protocolNr=5&testVersion=1", 400, "Protocol not printable"},
           {"testcases/Nothing/1", "protocolNr=1&testVersion=1", 404, "The testcase you requested doesn&#39;t exist."},
       }) {
    SCOPED_TRACE(path + " " + body);
    const auto out = pdf("olivia", path, body);
    EXPECT_EQ(out.answer.status, status) << out.log;
    // A PDF has no page title, which is why the row with status 200 expects an empty one.
    EXPECT_EQ(handlertest::PageTitle(out.answer), title);
  }
  // Leading zeros are read as the number, and the name carries it without them.
  const auto zeros = pdf("olivia", tc, "protocolNr=007&testVersion=02");
  EXPECT_THAT(zeros.answer.headers.Get("Content-Disposition").value_or(""), HasSubstr("-2-7.pdf\""));
}

// A protocol that cannot be read is our failure, not a number the client
// got wrong: the generic page, not "Protocol not found".
TEST_F(ProtocolPdf, AFailingReadOfTheProtocolIsOurs) {
  for (const auto& [path, body, table] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"testcases/Pr%C3%BCfung%2C%20Gr%C3%B6%C3%9Fe/7", "protocolNr=7&testVersion=2", "test_case_protocols"},
           {"testsequences/Kette%2C%20lang/3", "protocolNr=3&testVersion=1", "test_sequence_protocols"},
       }) {
    SCOPED_TRACE(table);
    // Renaming the table makes reads of it fail while the rest of the database keeps working.
    site.Database().Engine().Exec("ALTER TABLE " + table + " RENAME TO away");
    const auto out = pdf("olivia", path, body);
    // The table has to be back before the last request of this round, and before the next round
    // reuses the name "away".
    site.Database().Engine().Exec("ALTER TABLE away RENAME TO " + table);
    EXPECT_EQ(out.answer.status, 500) << out.log;
    EXPECT_EQ(handlertest::PageTitle(out.answer), "Not yet recognized error!");
    // The same request succeeds once the table is back, which ties the 500 to the failed read and
    // not to the request.
    EXPECT_EQ(pdf("olivia", path, body).answer.status, 200);
  }
}

// Uses Post directly, since pdf() is bound to the Public project.
TEST_F(ProtocolPdf, PermissionsByRoleAndVisibility) {
  for (const auto& [user, project, status] : handlertest::ProjectReadAccess()) {
    for (const std::string path : {"testcases/Login/1/pdf", "testsequences/Checkout/1/pdf"}) {
      SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + project + " " + path);
      // The fifth letter tells the kinds apart, "testcases" having a "c" there and "testsequences"
      // an "s": the case's protocol is asked for with version 2, the sequence's with version 1.
      const auto out = Post(user, "/olivia/" + project + "/protocols/" + path, "protocolNr=1&testVersion=" +
                                                                                    std::string(path[4] == 'c' ? "2" : "1"));
      EXPECT_EQ(out.answer.status, status) << out.log;
      if (status == 200) {
        EXPECT_EQ(out.answer.headers.Get("Content-Type"), "application/pdf");
      } else if (status == 403) {
        EXPECT_EQ(handlertest::PageTitle(out.answer), "Unauthorized");
      }
    }
  }
}

}  // namespace
}  // namespace vrn::web::handler::printing
