// The longest names, over every write that makes or renames one, through the
// real route table and templates over a real database: one byte more is
// refused with the "Invalid name" answer and stores nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/id/names.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler {
namespace {

using domain::id::NameKind;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

constexpr char kJSON[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";

std::string withName(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A project file with a label, a SUT version with one variant, a case and a
// sequence of that case, of the names given.
std::string projectFile(const std::string& label, const std::string& version, const std::string& variant,
                        const std::string& caseName, const std::string& sequenceName) {
  const std::string login = R"({"Name":")" + caseName +
                            R"(","TestCaseVersions":[{"VersionNr":1,"Description":"d","Steps":[]}]})";
  return R"({"Project":{"Labels":[{"Name":")" + label + R"(","Description":"","Color":"ff0000"}],)" +
         R"("Versions":{")" + version + R"(":{"Name":")" + version + R"(","Variants":[{"Name":")" + variant +
         R"("}]}}},"Cases":[)" + login + R"(],"Sequences":[{"Name":")" + sequenceName +
         R"(","SequenceVersions":[{"VersionNr":1,"Cases":[{"Name":")" + caseName + R"("}]}]}]})";
}

// One write that takes a name of the kind, sent with a name in the project
// of its own.
struct Row {
  std::string what;
  NameKind kind;
  std::string user, method, path, contentType;  // below the project; of the site after "/!"
  std::function<std::string(const std::string& name)> body;  // "{P}" stands for the row's project
  int taken;  // the status of a name at the length
  std::function<bool(const std::string& project, const std::string& name)> stored;
};

class Names : public testing::Test {
 protected:
  WritesSite site_;
};

TEST_F(Names, EveryWriteRefusesANameBeyondItsLengthAndStoresNothing) {
  const auto& stores = site_.site().Stores();
  const auto project = [&](const std::string& p) { return *stores.projects.Get(projectID(p)); };
  const auto hasLabel = [&](const std::string& p, const std::string& n) {
    return project(p).GetLabelByName(n).has_value();
  };
  const auto imported = [&](const std::string& p) { return stores.projects.Get(projectID("New " + p)); };
  const auto importOf = [](const std::string& file) {
    return "inputProjectName=New+{P}&optionsProjectVisibility=public&inputImport=" + slugs::URLEncode(file);
  };
  const std::vector<Row> rows{
      {"a new case", NameKind::Case, "mia", "POST", "/testcases/save", kJSON,
       [](const std::string& n) { return R"({"InputTestCaseName":")" + n + "\"}"; }, 303,
       [&](const std::string& p, const std::string& n) { return site_.storedCase(p, n).has_value(); }},
      {"a renamed case", NameKind::Case, "mia", "PUT", "/testcases/Login/update", kJSON,
       [](const std::string& n) {
         return R"({"BaseVersion":2,"Data":)" + withName(handlertest::writes::kLoginData, "\"Login\"", "\"" + n + "\"") +
                "}";
       },
       201, [&](const std::string& p, const std::string& n) { return site_.storedCase(p, n).has_value(); }},
      {"a duplicated case", NameKind::Case, "mia", "POST", "/testcases/Login/duplicate", kForm,
       [](const std::string& n) { return "version=2&inputTestCaseName=" + n; }, 201,
       [&](const std::string& p, const std::string& n) { return site_.storedCase(p, n).has_value(); }},
      {"a new sequence", NameKind::Sequence, "mia", "POST", "/testsequences/save", kForm,
       [](const std::string& n) { return "inputTestSequenceLabels=%5B%5D&inputTestSequenceName=" + n; }, 303,
       [&](const std::string& p, const std::string& n) { return site_.storedSequence(p, n).has_value(); }},
      {"a renamed sequence", NameKind::Sequence, "mia", "PUT", "/testsequences/Checkout/update", kForm,
       [](const std::string& n) {
         return "inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy&inputTestSequenceLabels=%5B%5D"
                "&isMinor=false&inputTestSequenceName=" +
                n;
       },
       201, [&](const std::string& p, const std::string& n) { return site_.storedSequence(p, n).has_value(); }},
      {"a duplicated sequence", NameKind::Sequence, "olivia", "POST", "/testsequences/Checkout/duplicate", kForm,
       [](const std::string& n) { return "version=1&inputTestSequenceName=" + n; }, 201,
       [&](const std::string& p, const std::string& n) { return site_.storedSequence(p, n).has_value(); }},
      {"the project labels", NameKind::Label, "mia", "POST", "/labels", kJSON,
       [](const std::string& n) {
         return R"([{"Name":"smoke","Description":"Runs on every build","Color":"ff0000"},{"Name":")" + n +
                R"(","Description":"","Color":"007bff"}])";
       },
       200, hasLabel},
      {"a renamed label", NameKind::Label, "mia", "PUT", "/labels", kJSON,
       [](const std::string& n) {
         return R"([{"Name":"ui","Description":"","Color":""},{"Name":")" + n +
                R"(","Description":"The surface","Color":"007bff"}])";
       },
       200, hasLabel},
      {"the SUT versions", NameKind::SUTVersion, "mia", "POST", "/versions", kJSON,
       [](const std::string& n) { return R"({")" + n + R"(":{"Name":")" + n + R"(","Variants":[]}})"; }, 200,
       [&](const std::string& p, const std::string& n) { return project(p).Versions().contains(n); }},
      {"a variant", NameKind::Variant, "mia", "POST", "/versions", kJSON,
       [](const std::string& n) { return R"({"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":")" + n + R"("}]}})"; },
       200,
       [&](const std::string& p, const std::string& n) {
         return project(p).Versions().at("v1").Variants.back().Name == n;
       }},
      {"a new project", NameKind::Project, "olivia", "POST", "/!/projects/save", kForm,
       [](const std::string& n) { return "optionsProjectVisibility=public&inputProjectName=" + n; }, 200,
       [&](const std::string&, const std::string& n) { return stores.projects.Get(projectID(n)).has_value(); }},
      {"an imported case", NameKind::Case, "olivia", "POST", "/!/projects/save", kForm,
       [&](const std::string& n) { return importOf(projectFile("ui", "1.0", "linux", n, "Smoke")); }, 200,
       [&](const std::string& p, const std::string&) { return imported(p).has_value(); }},
      {"an imported sequence", NameKind::Sequence, "olivia", "POST", "/!/projects/save", kForm,
       [&](const std::string& n) { return importOf(projectFile("ui", "1.0", "linux", "Login", n)); }, 200,
       [&](const std::string& p, const std::string&) { return imported(p).has_value(); }},
      {"an imported label", NameKind::Label, "olivia", "POST", "/!/projects/save", kForm,
       [&](const std::string& n) { return importOf(projectFile(n, "1.0", "linux", "Login", "Smoke")); }, 200,
       [&](const std::string& p, const std::string&) { return imported(p).has_value(); }},
      {"an imported SUT version", NameKind::SUTVersion, "olivia", "POST", "/!/projects/save", kForm,
       [&](const std::string& n) { return importOf(projectFile("ui", n, "linux", "Login", "Smoke")); }, 200,
       [&](const std::string& p, const std::string&) { return imported(p).has_value(); }},
      {"an imported variant", NameKind::Variant, "olivia", "POST", "/!/projects/save", kForm,
       [&](const std::string& n) { return importOf(projectFile("ui", "1.0", n, "Login", "Smoke")); }, 200,
       [&](const std::string& p, const std::string&) { return imported(p).has_value(); }},
      {"a new group", NameKind::Group, "nora", "POST", "/!/groups/save", kForm,
       [](const std::string& n) { return "inputGroupVisibility=public&inputGroupName=" + n; }, 200,
       [&](const std::string&, const std::string& n) { return stores.groups.Get(domain::id::ActorID(n)).has_value(); }},
      {"a new account", NameKind::User, "root", "POST", "/!/register", kForm,
       [](const std::string& n) {
         return "inputDisplayName=New&inputEmail=" + n + "%40example.org&inputPassword=a+password&inputIsAdmin=false"
                "&inputUserName=" + n;
       },
       201,
       [&](const std::string&, const std::string& n) { return stores.users.Get(domain::id::ActorID(n)).has_value(); }},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string p = "Row" + std::to_string(++round);
    site_.addProject(p);
    const bool site = row.path.starts_with("/!");
    const std::string target = (site ? row.path.substr(2) : "/olivia/" + p + row.path) + "?fragment=true";
    const auto send = [&](const std::string& name) {
      std::string body = row.body(name);
      if (const auto at = body.find("{P}"); at != std::string::npos) body.replace(at, 3, p);
      return site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType), body);
    };
    const std::size_t max = domain::id::MaxNameBytes(row.kind);
    // A letter of its own per row, so that names of the site's one name
    // space or of one project never meet.
    const char letter = static_cast<char>('a' + round);

    const std::string longer(max + 1, letter);
    const auto refused = send(longer);
    EXPECT_EQ(refused.answer.status, 400) << refused.answer.body.substr(0, 2000);
    const auto page = handlertest::ReadErrorPage(refused.answer.body);
    ASSERT_TRUE(page) << refused.answer.body.substr(0, 2000);
    EXPECT_EQ(page->title, "Invalid name");
    EXPECT_NE(page->message.find("can hold at most " + std::to_string(max) + " bytes"), std::string::npos)
        << page->message;
    EXPECT_FALSE(row.stored(p, longer));

    const std::string atTheLength(max, letter);
    const auto taken = send(atTheLength);
    EXPECT_EQ(taken.answer.status, row.taken) << taken.answer.body.substr(0, 2000);
    EXPECT_TRUE(row.stored(p, atTheLength));
  }
}

}  // namespace
}  // namespace vrn::web::handler
