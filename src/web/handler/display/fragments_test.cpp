// Every page that the system builds goes out as HTML with the headers that
// keep it out of other sites' frames, in its fragment form too: a fragment
// begins with an element such as <article>, which content sniffing takes for
// plain text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "platform/jsonform/jsonform.h"
#include "platform/timeutil/time.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::display {
namespace {

using domain::id::ProtocolID;
using domain::id::TestVersionID;
using handlertest::writes::WritesSite;

// The project Public of the writes' site, with a stored run of Login's
// newest version and a run of Checkout that holds it, so that the protocol
// pages have something to show.
struct RunSite {
  RunSite() {
    domain::test::CaseExecutionProtocol run;
    run.TestVersion = TestVersionID(handlertest::writes::caseID("Public", "Login"), 2);
    run.ProtocolNr = 1;
    run.SUTVersion = "v1";
    run.SUTVariant = "x";
    run.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, 0, 0);
    run.Result = domain::test::Pass;
    run.StepProtocols = {{{}, "", domain::test::Pass, "", true}, {{}, "", domain::test::Pass, "", true}};
    site.site().Stores().protocols.AddCaseProtocol(run, {});
    domain::test::SequenceExecutionProtocol sequenceRun;
    sequenceRun.TestVersion = TestVersionID(handlertest::writes::sequenceID("Public", "Checkout"), 1);
    sequenceRun.ProtocolNr = 1;
    sequenceRun.SUTVersion = "v1";
    sequenceRun.SUTVariant = "x";
    sequenceRun.ExecutionDate = run.ExecutionDate;
    sequenceRun.Result = domain::test::Pass;
    sequenceRun.CaseExecutionProtocols = {ProtocolID(run.TestVersion, 1)};
    site.site().Stores().protocols.AddSequenceProtocol(sequenceRun, {});
  }
  WritesSite site;
};

TEST(Fragments, EveryPageIsHTMLWithItsFramingHeaders) {
  RunSite runs;
  const std::string p = "/olivia/Public/";
  domain::test::SequenceExecutionProtocol startedRun;
  startedRun.TestVersion = TestVersionID(handlertest::writes::sequenceID("Public", "Checkout"), 1);
  const std::string startedSequence = "case=0&step=0&version=1&duration=%7B%7D&seqProtocol=" +
                                      slugs::URLEncode(platform::jsonform::Write(startedRun));
  struct Route {
    std::string method, path;
    std::string body = "";
  };
  for (const auto& route : std::vector<Route>{
           {"GET", "dashboard/"},
           {"GET", "testcases/"},
           {"GET", "testcases/new"},
           {"GET", "testcases/Login/"},
           {"GET", "testcases/Login/edit"},
           {"GET", "testcases/Login/history"},
           {"GET", "testcases/Login/execute"},
           {"POST", "testcases/Login/execute", "step=0&duration=%7B%7D&version=2"},
           {"GET", "testsequences/"},
           {"GET", "testsequences/new"},
           {"GET", "testsequences/Checkout/"},
           {"GET", "testsequences/Checkout/edit"},
           {"GET", "testsequences/Checkout/history"},
           {"GET", "testsequences/Checkout/execute"},
           {"POST", "testsequences/Checkout/execute", startedSequence},
           {"GET", "protocols/"},
           {"GET", "protocols/testcases/Login/1"},
           {"GET", "protocols/testsequences/Checkout/1"},
           {"GET", "protocols/testcases/print"},
           {"GET", "protocols/testsequences/print"},
           {"GET", "members/"},
           {"GET", "settings/project"},
           {"GET", "settings/project/async/nav"},
           {"GET", "settings/project/async/tab"},
           {"GET", "settings/permission"},
           {"GET", "settings/permission/async/nav"},
           {"GET", "settings/permission/async/tab"},
           // The fragment of the comment just written.
           {"PUT", "testcases/Login/", "commentText=Looks%20fine"},
           {"GET", "/dashboard/tasks/opened/async"},
           {"GET", "/dashboard/tasks/closed/async"},
       }) {
    const std::string target = (route.path.starts_with('/') ? route.path : p + route.path) + "?fragment=true";
    SCOPED_TRACE(route.method + " " + target);
    const auto out = runs.site.form("olivia", route.method, target, route.body).answer;
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.headers.Get("Content-Type").value_or(""), "text/html; charset=utf-8");
    EXPECT_EQ(out.headers.Get("X-Frame-Options").value_or(""), "DENY");
    EXPECT_NE(out.headers.Get("Content-Security-Policy").value_or("").find("frame-ancestors 'none'"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vrn::web::handler::display
