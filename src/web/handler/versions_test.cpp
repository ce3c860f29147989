/*
 * Checks the version selection through tables of request targets and expected outcomes, then looks
 * at single refusals and at the returned reference. The tables go through outcome, which reduces a
 * selected version or a thrown HandlerError to one string, so that success and refusal are
 * compared in the same way. The cases and sequences are built in memory with versions numbered
 * from n down to 1, the order that the index arithmetic relies on.
 */
#include "web/handler/versions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/errors/errors.h"

namespace vrn::web::handler {
namespace {

using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Sequence;
using domain::test::SequenceVersion;
using platform::http::Request;

TEST(StringToInt, ReadsSigned32BitDecimalsOnly) {
  struct Row {
    std::string text;
    int want;
  };
  // The rows include both ends of the 32-bit range and 2147483648, the first value above it.
  // Blanks, doubled signs, fractions and hexadecimal give -1 instead of the digits that could be
  // read.
  for (const auto& [text, want] : std::vector<Row>{
           {"12", 12},
           {"+2", 2},
           {"-7", -7},
           {"007", 7},
           {"2147483647", 2147483647},
           {"-2147483648", -2147483648},
           {"2147483648", -1},
           {"", -1},
           {"+", -1},
           {"+-2", -1},
           {"++2", -1},
           {" 1", -1},
           {"1 ", -1},
           {"1.5", -1},
           {"0x1", -1},
           {"abc", -1},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StringToInt(text), want);
  }
}

// Versions newest first, as the stores give them.
template <class Version>
std::vector<Version> versions(int n) {
  std::vector<Version> out(n);
  // For n = 3 the numbers are 3, 2, 1. A wrong index thus shows up as a wrong VersionNr.
  for (int i = 0; i < n; ++i) out[i].VersionNr = n - i;
  return out;
}

Case caseWithVersions(int n) {
  Case c;
  c.TestCaseVersions = versions<CaseVersion>(n);
  return c;
}

// Names which of the four lookups outcome calls, so that one table can cover them together.
enum class Selector { Case, LatestCase, Sequence, LatestSequence };

// The selected version number, or the status and first log line of the refusal.
std::string outcome(Selector selector, const std::string& target, int n) {
  const Request r("GET", target);
  // Both a case and a sequence get n versions; the selector decides which of them is used.
  Case c = caseWithVersions(n);
  Sequence s;
  s.SequenceVersions = versions<SequenceVersion>(n);
  try {
    switch (selector) {
      case Selector::Case:
        return std::to_string(GetTestCaseVersion(r, c).VersionNr);
      case Selector::LatestCase:
        return std::to_string(GetLatestTestCaseVersion(r, c).VersionNr);
      case Selector::Sequence:
        return std::to_string(GetTestSequenceVersion(r, s).VersionNr);
      case Selector::LatestSequence:
        return std::to_string(GetLatestTestSequenceVersion(r, s).VersionNr);
    }
  } catch (const errors::HandlerError& e) {
    // Error() goes on with further lines, such as where the error was created, which would tie the
    // rows to source positions. If there is no line break, find gives npos and substr keeps the
    // whole text.
    return std::to_string(e.StatusCode()) + " " + e.Error().substr(0, e.Error().find('\n'));
  }
  // Reached only for a value outside the enumerators, as each case above returns or throws.
  return "unknown selector";
}

TEST(VersionSelection, ByTheVersionValueNewestByDefault) {
  struct Row {
    Selector selector;
    std::string target;
    int versions;
    std::string want;
  };
  // The expected texts are compared character by character, including the missing blank after the
  // full stop in some of the messages, so a change to the wording of a log line has to be made
  // here too.
  const std::string refusedCase = "400 Client sent invalid testcase version number ";
  const std::string refusedSequence = "400 Client sent invalid testsequence version number ";
  const std::string refusedEdit = "400 Client sent invalid case version number ";
  // In a query "%2B2" decodes to "+2", which is version 2, while a bare "+2" decodes to " 2",
  // which is no number and gives -1. The rows with 0 versions show that the fallback 0 is refused
  // as well.
  for (const auto& row : std::vector<Row>{
           {Selector::Case, "/c", 3, "3"},
           {Selector::Case, "/c?version=", 3, "3"},
           {Selector::Case, "/c?version=1", 3, "1"},
           {Selector::Case, "/c?version=%2B2", 3, "2"},
           {Selector::Case, "/c?version=3", 3, "3"},
           {Selector::Case, "/c?version=0", 3, refusedCase + "0. Should be in between 1 and 3."},
           {Selector::Case, "/c?version=4", 3, refusedCase + "4. Should be in between 1 and 3."},
           {Selector::Case, "/c?version=-1", 3, refusedCase + "-1. Should be in between 1 and 3."},
           {Selector::Case, "/c?version=two", 3, refusedCase + "-1. Should be in between 1 and 3."},
           {Selector::Case, "/c?version=1.5", 3, refusedCase + "-1. Should be in between 1 and 3."},
           {Selector::Case, "/c?version=+2", 3, refusedCase + "-1. Should be in between 1 and 3."},  // "+" is a blank
           {Selector::Case, "/c", 0, refusedCase + "0. Should be in between 1 and 0."},
           {Selector::LatestCase, "/c/edit", 3, "3"},
           {Selector::LatestCase, "/c/edit?version=3", 3, "3"},
           {Selector::LatestCase, "/c/edit?version=2", 3, refusedCase + "2.Should've been 3."},
           {Selector::LatestCase, "/c/edit?version=4", 3, refusedCase + "4.Should've been 3."},
           {Selector::LatestCase, "/c/edit", 0, refusedCase + "0.Should've been 0."},
           {Selector::Sequence, "/s", 2, "2"},
           {Selector::Sequence, "/s?version=1", 2, "1"},
           {Selector::Sequence, "/s?version=%2B2", 2, "2"},
           {Selector::Sequence, "/s?version=0", 2, refusedSequence + "0.Should be in between 1 and 2."},
           {Selector::Sequence, "/s?version=3", 2, refusedSequence + "3.Should be in between 1 and 2."},
           {Selector::Sequence, "/s", 0, refusedSequence + "0.Should be in between 1 and 0."},
           {Selector::LatestSequence, "/s/edit", 2, "2"},
           {Selector::LatestSequence, "/s/edit?version=2", 2, "2"},
           {Selector::LatestSequence, "/s/edit?version=1", 2, refusedEdit + "1 for editing.Should've been 2."},
           {Selector::LatestSequence, "/s/edit?version=x", 2, refusedEdit + "-1 for editing.Should've been 2."},
           {Selector::LatestSequence, "/s/edit", 0, refusedEdit + "0 for editing.Should've been 0."},
       }) {
    // Names the target and the number of versions when a row fails, since the rows share one
    // expectation.
    SCOPED_TRACE(row.target + " of " + std::to_string(row.versions));
    EXPECT_EQ(outcome(row.selector, row.target, row.versions), row.want);
  }
}

TEST(GetTestCaseVersion, RefusalIsTheErrorPageWithTheRequest) {
  // The version stands in the form body here and not in the query, so this also covers a posted
  // value.
  const Request r("POST", "/alice/web/testcases/login/", {{"Content-Type", "application/x-www-form-urlencoded"}},
                  "version=7");
  Case c = caseWithVersions(2);
  try {
    (void)GetTestCaseVersion(r, c);
    // FAIL records the failure and leaves the test. It is reached only if no error was thrown.
    FAIL() << "version 7 of 2 was accepted";
  } catch (const errors::HandlerError& e) {
    EXPECT_NE(e.Body().find("Invalid testcase version."), std::string::npos);
    EXPECT_TRUE(e.Body().starts_with("<!DOCTYPE html>"));
    // The position has to follow the message directly on the next line, and the request dump below
    // has to begin with the method and the path.
    EXPECT_NE(e.Error().find("Should be in between 1 and 2.\n    Created at: "), std::string::npos) << e.Error();
    EXPECT_NE(e.Error().find("\nRequest was:\nPOST /alice/web/testcases/login/"), std::string::npos) << e.Error();
  }
}

TEST(GetTestCaseVersion, TheSelectedVersionIsTheCasesOwn) {
  const Request r("GET", "/c?version=2");
  Case c = caseWithVersions(3);
  // Writing through the returned reference shows that it refers to the case's own element and not
  // to a copy.
  GetTestCaseVersion(r, c).Message = "changed";
  // Version 2 of 3 stands at index 3 - 2 = 1.
  EXPECT_EQ(c.TestCaseVersions[1].Message, "changed");
}

TEST(GetTestSequenceVersion, RefusalNamesTheSequence) {
  // With fragment=true the refusal is expected as a modal dialog, where the test for cases above
  // expects a full HTML document.
  const Request r("GET", "/s?version=5&fragment=true");
  // A new sequence has no versions, so n is 0 and version 5 is out of range.
  Sequence s;
  try {
    (void)GetTestSequenceVersion(r, s);
    FAIL() << "a sequence without versions gave one";
  } catch (const errors::HandlerError& e) {
    EXPECT_EQ(e.StatusCode(), 400);
    EXPECT_TRUE(e.Body().starts_with("<div class=\"modal")) << e.Body();
    EXPECT_NE(e.Body().find("Invalid test sequence version."), std::string::npos);
  }
}

}  // namespace
}  // namespace vrn::web::handler
