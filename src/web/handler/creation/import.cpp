#include "web/handler/creation/import.h"

#include <algorithm>
#include <optional>
#include <set>
#include <source_location>
#include <string>

#include "domain/color/color.h"
#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/creation/creation.h"
#include "web/handler/creation/inputs.h"
#include "web/handler/json/records.h"
#include "web/handler/store_interfaces.h"
#include "web/handler/texts.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
namespace test = domain::test;
using domain::id::TestID;
using domain::project::Project;
using domain::project::RoleName;

namespace {

// The names taken so far among the new project's tests of one kind: the
// project is not stored yet, so the stores cannot tell.
class TakenNames final : public domain::id::TestExistenceChecker {
 public:
  bool Exists(const TestID& id) const override { return names_.contains(id.Test()); }
  void Take(const std::string& name) { names_.insert(name); }

 private:
  std::set<std::string> names_;
};

// The new cases, where createTestSequence looks up the cases a sequence names.
class NewCases final : public TestCaseGetter {
 public:
  explicit NewCases(const std::vector<test::Case>& cases) : cases_(cases) {}
  std::optional<test::Case> Get(const TestID& id) const override {
    const auto c = std::find_if(cases_.begin(), cases_.end(), [&](const test::Case& c) { return c.Name == id.Test(); });
    if (c == cases_.end()) return std::nullopt;
    return *c;
  }

 private:
  const std::vector<test::Case>& cases_;
};

// The 400 of a file that cannot become a project as it is; the message is
// a constant text of ours with at most a number in it.
[[noreturn]] void refuseFile(const http::Request& r, const std::string& message, const std::string& log,
                             std::source_location at = std::source_location::current()) {
  throw errors::ConstructStd(400, "Unable to import the project.", message, &r)
      .WithLog(log)
      .WithStackTrace(2, at)
      .Finish();
}

json::ExportJsonProject readFile(std::string_view text, const http::Request& r) {
  try {
    return json::ReadProjectFile(text);
  } catch (const platform::jsonform::Error& e) {
    throw errors::ConstructStd(400, "Unable to import the project.",
                               "The file couldn't be read as a project exported from this site.", &r)
        .WithLog("Client sent a project file that does not read.")
        .WithCause(e)
        .WithStackTrace(1)
        .Finish();
  }
}

// The file's roles, or the default ones when it has none. The creator
// becomes a member of the role Owner, which is the default one whatever the
// file says of it: the owner of a project keeps every right in it, and a
// file whose Owner role held less would lock its creator out. A role's name
// is held to the length that the role matrix takes.
std::map<RoleName, domain::project::Role> rolesOf(const Project& imported, const http::Request& r) {
  if (imported.Roles().empty()) return domain::project::DefaultRoles();
  for (const auto& [name, role] : imported.Roles()) {
    if (name.String().size() <= domain::project::kMaxRoleNameBytes) continue;
    refuseFile(r, "A role name of the file is longer than " + std::to_string(domain::project::kMaxRoleNameBytes) +
                      " bytes.",
               "The imported role name " + platform::text::Quote(name.String().substr(0, 80)) + " holds " +
                   std::to_string(name.String().size()) + " bytes.");
  }
  auto roles = imported.Roles();
  const RoleName owner("Owner");
  roles.insert_or_assign(owner, domain::project::DefaultRoles().at(owner));
  return roles;
}

std::vector<std::string> contents(const std::vector<test::Precondition>& preconditions) {
  std::vector<std::string> out;
  out.reserve(preconditions.size());
  for (const auto& p : preconditions) out.push_back(p.Content);
  return out;
}

std::string numbered(const std::string& kind, std::size_t index) {
  return "The " + kind + " number " + std::to_string(index + 1) + " of the file ";
}

// The file's labels, each of a colour that the label writes take too (the
// pages put it into styles and class names) and held to the caps of their
// names and descriptions.
std::vector<domain::project::Label> labelsOf(const Project& imported, const http::Request& r) {
  RefuseLongLabels(r, imported.Labels(), {});
  for (const auto& l : imported.Labels()) {
    if (domain::color::IsLabelColor(l.Color)) continue;
    refuseFile(r, std::string(domain::color::kLabelColorRule),
               "The imported label " + platform::text::Quote(l.Name) + " came with the colour " +
                   platform::text::Quote(l.Color) + ".");
  }
  return imported.Labels();
}

// The new case of the file's case at index: its newest version as version 1.
test::Case creatTestCaseFromImport(const Project& p, const test::Case& imported, std::size_t index,
                                   const http::Request& r) {
  const std::string which = numbered("test case", index);
  if (imported.TestCaseVersions.empty()) {
    refuseFile(r, which + "has no version.", "The imported test case " + platform::text::Quote(imported.Name) +
                                                 " has no version.");
  }
  const test::CaseVersion& newest = imported.TestCaseVersions.front();
  if (newest.Duration.Nanoseconds() < 0) domain::duration::InvalidTestDuration();
  test::Case c = test::NewTestCase(imported.Name, newest.Description, handlePreconditions(contents(newest.Preconditions)),
                                   imported.Labels, newest.Versions, newest.Duration, p.ID());
  std::vector<InputStep> steps;
  for (const test::Step& s : newest.Steps) steps.push_back(InputStep{s.Index, s.Action, s.ExpectedResult});
  c.TestCaseVersions.front().Steps = ConstructSteps(steps);
  RefuseLongTexts(r, c.TestCaseVersions.front(), {.numberInFile = index + 1});
  return c;
}

// The new sequence of the file's sequence at index, of the new cases that
// its newest version names.
test::Sequence creatTestSequenceFromImport(const Project& p, const test::Sequence& imported, std::size_t index,
                                           const TakenNames& caseNames, const NewCases& cases,
                                           const TakenNames& sequenceNames, const http::Request& r) {
  const std::string which = numbered("test sequence", index);
  if (imported.SequenceVersions.empty()) {
    refuseFile(r, which + "has no version.", "The imported test sequence " + platform::text::Quote(imported.Name) +
                                                 " has no version.");
  }
  const test::SequenceVersion& newest = imported.SequenceVersions.front();
  RefuseManyCases(r, newest.Cases.size(), {.numberInFile = index + 1});
  TestSequenceInput input{imported.Name, newest.Description, handlePreconditions(contents(newest.Preconditions)), "",
                          imported.Labels};
  for (const test::Case& c : newest.Cases) {
    const std::string name = platform::text::Trim(c.Name);
    if (!caseNames.Exists(TestID(p.ID(), name, true))) {
      refuseFile(r, which + "runs a test case that the file doesn't hold.",
                 "The imported test sequence " + platform::text::Quote(imported.Name) + " runs the test case " +
                     platform::text::Quote(c.Name) + ", which is not among the imported cases.");
    }
    input.InputTestSequenceTestCase += name + "/";
  }
  test::Sequence s = createTestSequence(cases, sequenceNames, p, input, r);
  RefuseLongTexts(r, s.SequenceVersions.front(), {.numberInFile = index + 1});
  return s;
}

}  // namespace

ImportedTests importProjectJson(std::string_view text, Project& p, const http::Request& r) {
  const json::ExportJsonProject file = readFile(text, r);
  p.EditRoles() = rolesOf(file.Project, r);
  RefuseLongVersionNames(file.Project.Versions(), {});
  p.EditVersions() = file.Project.Versions();
  p.EditLabels() = labelsOf(file.Project, r);

  ImportedTests tests;
  TakenNames caseNames;
  for (std::size_t i = 0; i < file.Cases.size(); ++i) {
    test::Case c = creatTestCaseFromImport(p, file.Cases[i], i, r);
    c.ID().Validate(caseNames);
    caseNames.Take(c.Name);
    tests.cases.push_back(std::move(c));
  }
  const NewCases cases(tests.cases);
  TakenNames sequenceNames;
  for (std::size_t j = 0; j < file.Sequences.size(); ++j) {
    test::Sequence s = creatTestSequenceFromImport(p, file.Sequences[j], j, caseNames, cases, sequenceNames, r);
    sequenceNames.Take(s.Name);
    tests.sequences.push_back(std::move(s));
  }
  return tests;
}

}  // namespace vrn::web::handler::creation
