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
Case caseWithVersions(int n) {
  Case c;
  for (int v = n; v >= 1; --v) {
    c.TestCaseVersions.emplace_back();
    c.TestCaseVersions.back().VersionNr = v;
  }
  return c;
}

// The selected version number, or the status and log of the refusal.
template <class F>
std::string outcome(F&& select) {
  try {
    return std::to_string(select());
  } catch (const errors::HandlerError& e) {
    return std::to_string(e.StatusCode()) + " " + e.Error().substr(0, e.Error().find('\n'));
  }
}

TEST(GetTestCaseVersion, SelectsByNumberWithinTheCase) {
  struct Row {
    std::string target;
    int versions;
    std::string want;
  };
  const std::string refused = "400 Client sent invalid testcase version number ";
  for (const auto& row : std::vector<Row>{
           {"/c", 3, "3"},
           {"/c?version=", 3, "3"},
           {"/c?version=1", 3, "1"},
           {"/c?version=%2B2", 3, "2"},
           {"/c?version=3", 3, "3"},
           {"/c?version=0", 3, refused + "0. Should be in between 1 and 3."},
           {"/c?version=4", 3, refused + "4. Should be in between 1 and 3."},
           {"/c?version=-1", 3, refused + "-1. Should be in between 1 and 3."},
           {"/c?version=two", 3, refused + "-1. Should be in between 1 and 3."},
           {"/c?version=1.5", 3, refused + "-1. Should be in between 1 and 3."},
           {"/c?version=+2", 3, refused + "-1. Should be in between 1 and 3."},  // the "+" is a blank
           {"/c", 0, refused + "0. Should be in between 1 and 0."},
       }) {
    SCOPED_TRACE(row.target);
    const Request r("GET", row.target);
    Case c = caseWithVersions(row.versions);
    EXPECT_EQ(outcome([&] { return GetTestCaseVersion(r, c).VersionNr; }), row.want);
  }
}

TEST(GetTestCaseVersion, RefusalIsTheErrorPageWithTheRequest) {
  const Request r("POST", "/alice/web/testcases/login/", {{"Content-Type", "application/x-www-form-urlencoded"}},
                  "version=7");
  Case c = caseWithVersions(2);
  try {
    GetTestCaseVersion(r, c);
    FAIL() << "version 7 of 2 was accepted";
  } catch (const errors::HandlerError& e) {
    EXPECT_NE(e.Body().find("Invalid testcase version."), std::string::npos);
    EXPECT_TRUE(e.Body().starts_with("<!DOCTYPE html>"));
    EXPECT_NE(e.Error().find("Should be in between 1 and 2.\n    Created at: "), std::string::npos) << e.Error();
    EXPECT_NE(e.Error().find("\nRequest was:\nPOST /alice/web/testcases/login/"), std::string::npos) << e.Error();
  }
}

TEST(GetTestCaseVersion, TheSelectedVersionIsTheCasesOwn) {
  const Request r("GET", "/c?version=2");
  Case c = caseWithVersions(3);
  GetTestCaseVersion(r, c).Message = "changed";
  EXPECT_EQ(c.TestCaseVersions[1].Message, "changed");
}

TEST(GetLatestTestCaseVersion, AcceptsOnlyTheNewest) {
  struct Row {
    std::string target;
    int versions;
    std::string want;
  };
  const std::string refused = "400 Client sent invalid testcase version number ";
  for (const auto& row : std::vector<Row>{
           {"/c/edit", 3, "3"},
           {"/c/edit?version=3", 3, "3"},
           {"/c/edit?version=2", 3, refused + "2.Should've been 3."},
           {"/c/edit?version=4", 3, refused + "4.Should've been 3."},
           {"/c/edit", 0, refused + "0.Should've been 0."},
       }) {
    SCOPED_TRACE(row.target);
    const Request r("GET", row.target);
    Case c = caseWithVersions(row.versions);
    EXPECT_EQ(outcome([&] { return GetLatestTestCaseVersion(r, c).VersionNr; }), row.want);
  }
}

TEST(GetTestSequenceVersion, SelectsByNumberWithinTheSequence) {
  struct Row {
    std::string target;
    std::string want;
  };
  const std::string refused = "400 Client sent invalid testsequence version number ";
  for (const auto& row : std::vector<Row>{
           {"/s", "2"},
           {"/s?version=1", "1"},
           {"/s?version=0", refused + "0.Should be in between 1 and 2."},
           {"/s?version=3", refused + "3.Should be in between 1 and 2."},
       }) {
    SCOPED_TRACE(row.target);
    const Request r("GET", row.target);
    Sequence s;
    s.SequenceVersions.resize(2);
    s.SequenceVersions[0].VersionNr = 2;
    s.SequenceVersions[1].VersionNr = 1;
    EXPECT_EQ(outcome([&] { return GetTestSequenceVersion(r, s).VersionNr; }), row.want);
  }
}

TEST(GetTestSequenceVersion, RefusalNamesTheSequence) {
  const Request r("GET", "/s?version=5&fragment=true");
  Sequence s;
  try {
    GetTestSequenceVersion(r, s);
    FAIL() << "a sequence without versions gave one";
  } catch (const errors::HandlerError& e) {
    EXPECT_EQ(e.StatusCode(), 400);
    EXPECT_TRUE(e.Body().starts_with("<div class=\"modal")) << e.Body();
    EXPECT_NE(e.Body().find("Invalid test sequence version."), std::string::npos);
  }
}

}  // namespace
}  // namespace vrn::web::handler
