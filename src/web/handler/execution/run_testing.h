#pragma once
// For the tests of this package only: posting the forms of a run and
// reading back what its pages show.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "web/errors/errors.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::execution::runtest {

inline std::string form(const std::map<std::string, std::string>& fields) {
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + slugs::URLEncode(v);
  return body;
}

// The SUT version 1.0 with the variants Linux and Windows, as a project
// and the versions of its cases list it.
inline domain::test::SUTVersions onLinuxAndWindows() {
  return {{"1.0", domain::project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
}

// Version nr of the case with a step per action and two preconditions, run
// on the SUT versions given.
inline domain::test::CaseVersion version(int nr, const domain::test::Case& c, const std::vector<std::string>& actions,
                                         const domain::test::SUTVersions& suts = {}) {
  domain::test::CaseVersion v =
      domain::test::NewTestCaseVersion(nr, false, "version", "Signing in", {{0, 0, "A browser"}, {0, 0, "An account"}},
                                       suts, domain::duration::NewDuration(2, 30, 0), c.ID());
  int i = 1;
  for (const auto& a : actions) v.Steps.push_back(domain::test::Step{a, "It works", i++});
  return v;
}

// The message of the 400 "Invalid execution data.": what of the run's
// fields cannot be used, and why.
inline std::string unusable(const std::string& what, const std::string& why) {
  return errors::WithIssueTrackerLink(what + " sent by your client cannot be used: " + why +
                                      ". If you believe this is a bug please contact us via our ");
}

// What a page of a run shows of itself.
struct Shown {
  std::string page;      // data-page
  std::string step;      // data-step
  std::string progress;  // "current/total"
};

inline Shown shownOf(const std::string& body) {
  static const std::regex page(R"re(data-page="([a-z-]+)")re");
  static const std::regex step(R"re(data-step="(-?\d+)")re");
  static const std::regex progress(R"re(data-current="(\d+)" data-total="(\d+)")re");
  Shown s;
  std::smatch m;
  if (std::regex_search(body, m, page)) s.page = m[1];
  if (std::regex_search(body, m, step)) s.step = m[1];
  if (std::regex_search(body, m, progress)) s.progress = m[1].str() + "/" + m[2].str();
  return s;
}

// The text of the page's JSON script with that id; "" without one.
inline std::string scriptJSON(const std::string& body, const std::string& id) {
  const std::regex script("<script type=\"application/json\" id=\"" + id + "\">(.*?)</script>");
  std::smatch m;
  return std::regex_search(body, m, script) ? m[1].str() : "";
}

// The value of the first attribute of that name in the page; "" without one.
inline std::string attribute(const std::string& body, const std::string& name) {
  std::smatch m;
  return std::regex_search(body, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : "";
}

// What a start page hands to the script: the run's name, the row ids of its
// tests and the protocols under way.
struct Start {
  std::string runID, caseRow, sequenceRow, caseProtocol, seqProtocol;
};
inline Start startOf(const std::string& body) {
  return {attribute(body, "data-run-id"), attribute(body, "data-case-row"), attribute(body, "data-sequence-row"),
          scriptJSON(body, "execution-protocol"), scriptJSON(body, "execution-sequence-protocol")};
}

}  // namespace vrn::web::handler::execution::runtest
