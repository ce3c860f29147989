/*
 * Turns a compact table of test runs into execution protocols for the sample cases. Each table
 * entry names a case and one of its versions; sampleProtocols looks the case up, numbers its runs
 * and has protocol() expand each run, whose steps are letters, into a full protocol. The result is
 * one flat list in table order. An unknown case name, letter or version throws, and as the list is
 * built while the globals are, such an exception ends the program at its start.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

using domain::test::Case;
using domain::test::CaseExecutionProtocol;
using domain::test::Result;
using domain::test::StepExecutionProtocol;

namespace {

// One run: its result and those of its steps as letters (P pass, S
// partially successful, F fail, N not assessed), and what the tester noted:
// overall, and on the first step that did not pass.
struct run {
  // Given on its own and not worked out from the steps: a run can be 'S' although one of its steps
  // is 'F', as in "PFS".
  char result;
  std::string steps;
  std::string comment = "";
  std::string observed = "";
  std::string variant = "v1018";
  int otherMinutes = 5;
};

// The runs of one version of one of project 1's cases, by its name.
struct caseRuns {
  std::string testCase;
  int version;
  std::vector<run> runs;
};

Result resultOf(char letter) {
  switch (letter) {
    case 'P':
      return domain::test::Pass;
    case 'S':
      return domain::test::PartiallySuccessful;
    case 'F':
      return domain::test::Fail;
    case 'N':
      return domain::test::NotAssessed;
  }
  // Reached for a letter without a case above, since each case returns.
  throw std::invalid_argument(std::string("no result letter ") + letter);
}

// The result refers into cases, so it is valid only while that vector lives and is not changed.
const Case& caseNamed(const std::vector<Case>& cases, const std::string& name) {
  for (const Case& c : cases) {
    if (c.Name == name) return c;
  }
  throw std::invalid_argument("no sample case " + name);
}

CaseExecutionProtocol protocol(const Case& c, int version, int number, const run& r) {
  // Versions are stored newest first, so version n sits n places from the end: of three versions,
  // version 1 is at(2) and version 3 at(0). Version 0 gives at(size), and a version above the size
  // wraps round to a huge unsigned index; at throws for both.
  const auto& v = c.TestCaseVersions.at(c.TestCaseVersions.size() - static_cast<std::size_t>(version));
  CaseExecutionProtocol p;
  p.TestVersion = v.ID();
  p.ProtocolNr = number;
  p.SUTVersion = "Desktop";
  p.SUTVariant = r.variant;
  p.ExecutionDate = nowUTC();
  bool noted = false;
  for (const char letter : r.steps) {
    StepExecutionProtocol step;
    step.NeededTime = domain::duration::NewDuration(0, 5, 0);
    step.Result = resultOf(letter);
    // With "PPFN" the F step gets the observed text and the N step after it none. In a run of P
    // steps alone the text goes nowhere.
    if (letter != 'P' && !noted) {
      step.ObservedBehavior = r.observed;
      noted = true;
    }
    p.StepProtocols.push_back(std::move(step));
  }
  p.Result = resultOf(r.result);
  p.Comment = r.comment;
  p.OtherNeededTime = domain::duration::NewDuration(0, r.otherMinutes, 0);
  return p;
}

}  // namespace

std::vector<CaseExecutionProtocol> sampleProtocols(const std::vector<Case>& cases) {
  std::vector<CaseExecutionProtocol> out;
  // The temporary vector lives until the loop ends, so c may refer into it.
  for (const caseRuns& c : std::vector<caseRuns>{
           {"Change Theme",
            1,
            {{'F', "PPF", "", "The page stayed dark."},
             {'S', "PPS", "The light theme came back only after a reload.", "The page turned light after a reload."},
             {'P', "PPP", "", "", "v1018", 2},
             {'P', "PPP"}}},
           {"Search for Websites", 1, {{'P', "PP"}, {'P', "PP"}, {'P', "PP"}}},
           {"Change Language",
            1,
            {{'S', "PPSP", "Some menu entries stayed in English.", "Most of the site was shown in German."},
             {'P', "PPPP"},
             {'F', "PPFN", "", "The site kept its language."},
             {'P', "PPPN"}}},
           {"Change Font Size",
            1,
            {{'P', "PPPPP"},
             {'F', "PPPFP", "The small font size cannot be chosen.", "The text kept its size."},
             {'F', "PPPFP", "The small font size still cannot be chosen.", "The text kept its size."},
             {'P', "PPPPP"}}},
           {"Enable Autosuggestion",
            1,
            {{'P', "PPPPP"}, {'P', "PPPPP"}, {'P', "PPPPP"}, {'P', "PPPPP", "", "", "v1008"}}},
           {"Search for Images",
            1,
            {{'F', "FN", "", "No web pages were listed.", "v1001"},
             {'F', "FN", "", "No web pages were listed."},
             {'F', "FN", "", "No web pages were listed.", "v510"}}},
           {installCase("Chromium"), 1, {{'P', "PPPPP"}}},
           {installCase("Firefox"), 1, {{'P', "PPPPP"}}},
           {installCase("Opera"), 1, {{'S', "PFS", "The extension works after a restart of the browser.",
                                   "The extension was installed only after a restart."}}},
           {"Search for Definitions", 1, {{'S', "S", "", "The meaning was shown below the results."},
                                          {'F', "F", "", "No meaning was shown."}}},
           {"Map", 1, {{'P', "PPPP"}, {'F', "PPFN", "", "The map did not zoom."}, {'F', "PPPF", "", "The map did not move."}}},
           {"Search for Recipes", 1, {{'P', "P"}, {'F', "F", "", "Only pages about pans were listed."}}},
       }) {
    const Case& sample = caseNamed(cases, c.testCase);
    // Protocol numbers start again at 1 for each table entry, so a case listed in two entries
    // would get the same numbers twice. Keep the runs of a case version in one entry.
    int number = 0;
    for (const run& r : c.runs) out.push_back(protocol(sample, c.version, ++number, r));
  }
  return out;
}

}  // namespace vrn::store::dummydata
