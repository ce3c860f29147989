/*
 * Renders small templates through the trees and compares the text that comes out, so that the
 * template functions, the frames and the choice between fragment and full page are judged by their
 * output. Two helpers of the fixture do the rendering: one runs a single named template on the
 * base tree, the other runs a page's entry template with the data of a signed-out visitor. SetUp
 * sets the base path before each test's body, ahead of the trees built there. The translations
 * that one test adds go into the process-wide bundle and stay there for the tests that follow.
 */
#include "web/handler/trees.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/permissions.h"
#include "domain/project/project.h"
#include "platform/abort/abort.h"
#include "platform/http/request.h"
#include "platform/i18n/bundle.h"
#include "platform/timeutil/time.h"
#include "platform/tmpl/value.h"
#include "web/context/records.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler {
namespace {

namespace tmpl = platform::tmpl;
using platform::http::Request;
using platform::timeutil::Time;

class Trees : public ::testing::Test {
 protected:
  void SetUp() override { handlertest::PageBasePath(); }

  // The template of the functions file, executed on the base tree.
  static std::string function(const std::string& name, const tmpl::Value& data) {
    // The tree is built anew on each call. An ExecError from a template function leaves through
    // Execute and this helper, which is why the tests can wrap the whole call in EXPECT_THROW.
    std::string out;
    GetBaseTree(Request("GET", "/")).Append("pages-test/functions").Get().Execute(name, data, out);
    return out;
  }

  // The page of the show file for a visitor.
  static std::string page(const tmpl::Template& t) {
    // The asterisks are there to be converted: EachTreeBringsItsFrame looks for "<em>to</em>" in
    // the page without a sidebar.
    const domain::project::Project p = [] {
      domain::project::Project p;
      p.Name = "shop";
      p.Description = "Things *to* buy";
      return p;
    }();
    // Like p and data, these are named locals that live until Execute has returned, so the values
    // made from them may refer to them rather than hold copies. Keep that so when adding an entry.
    const domain::system::SystemSettings settings;
    const domain::project::Permissions permissions;
    // The version "9.9" is what the frame tests look for in the footer. The cast gives the null
    // user its record type, which a bare nullptr would not name; with SignedIn false it makes the
    // visitor.
    const tmpl::Map data{{"version", "9.9"},
                         {"SystemSettings", tmpl::Value::Record(settings)},
                         {"SignedIn", false},
                         {"User", tmpl::Value::Record(static_cast<const domain::user::User*>(nullptr))},
                         {"TaskCount", 0},
                         {"ProjectPermissions", tmpl::Value::Record(permissions)},
                         {"Project", tmpl::Value::Record(p)}};
    std::string out;
    t.Execute(tmpl::Value::Ref(data), out);
    return out;
  }
};

// 14:30 at two hours east is 12:30 UTC, and 23:30 on 31 December at five hours west is 04:30 of
// the next year. The last row has no offset: its year 987 is padded to four digits, and its
// 999,999,999 nanoseconds are dropped, not rounded up, so the second stays 02.
TEST_F(Trees, ProvideTimeagoWritesTheTimeInUTC) {
  struct Case {
    Time t;
    std::string want;
  };
  // In HTML the engine writes "+" as "&#43;", which a browser reads back as "+".
  for (const auto& [t, want] : std::vector<Case>{
           {Time::FromCivil(2018, 3, 1, 14, 30, 0, 0, 2 * 3600), "2018-03-01T12:30:00&#43;0000"},
           {Time::FromCivil(2018, 12, 31, 23, 30, 0, 0, -5 * 3600), "2019-01-01T04:30:00&#43;0000"},
           {Time::FromCivil(987, 6, 5, 4, 3, 2, 999'999'999), "0987-06-05T04:03:02&#43;0000"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(function("timeago", tmpl::Value(t)), want);
  }
}

TEST_F(Trees, PrintMarkdownWritesSanitisedHTMLUnescaped) {
  // The strong tags arrive as tags, not as "&lt;", while the script element goes together with its
  // content. Only the space before it is left, ahead of the closing tag.
  EXPECT_EQ(function("markdown", tmpl::Value("Some **bold** <script>alert(1)</script>")),
            R"(<p class="m-0">Some <strong>bold</strong> </p>)");
  EXPECT_THROW(function("markdown", tmpl::Value(42)), tmpl::ExecError);
}

TEST_F(Trees, TGivesTheEnglishTextWhateverTheRequestAsks) {
  // A static local runs its initialiser once per process, so repeating the test does not add the
  // messages again. The German greeting makes a wrong choice of language visible: it would read
  // "Hallo Ann".
  static const bool loaded = [] {
    auto& bundle = platform::i18n::Default();
    bundle.ParseTranslationFileBytes("en-us.pages-test.json", R"([
      {"id": "pages-test-greeting", "translation": "Hello {{.Name}}"},
      {"id": "pages-test-apples", "translation": {"one": "{{.Count}} apple", "other": "{{.Count}} apples"}}])");
    bundle.ParseTranslationFileBytes("de-DE.pages-test.json", R"([
      {"id": "pages-test-greeting", "translation": "Hallo {{.Name}}"}])");
    return true;
  }();
  (void)loaded;
  const tmpl::Map name{{"Name", "Ann"}};
  struct Case {
    tmpl::Map data;
    std::string want;
  };
  // Both apple rows pass an empty data map, so the number in the text comes from Count, which also
  // picks the form: 1 takes "one", 3 takes "other". An id without a message comes back as the text
  // itself.
  for (const auto& [data, want] : std::vector<Case>{
           {{{"ID", "site-name"}}, "Verantis"},
           {{{"ID", "pages-test-greeting"}, {"Data", tmpl::Value(name)}}, "Hello Ann"},
           {{{"ID", "pages-test-apples"}, {"Data", tmpl::Value(tmpl::Map{})}, {"Count", 1}}, "1 apple"},
           {{{"ID", "pages-test-apples"}, {"Data", tmpl::Value(tmpl::Map{})}, {"Count", 3}}, "3 apples"},
           {{{"ID", "no-such-message"}}, "no-such-message"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(function("text", tmpl::Value(data)), want);
  }
}

TEST_F(Trees, ResultsByTheirNameAndColour) {
  struct Case {
    tmpl::Value result;
    std::string want;
  };
  // 7 is no known result: it is written as its number and takes the colour of "Not assessed"
  // instead of failing the page.
  for (const auto& [result, want] : std::vector<Case>{
           {tmpl::Value(0), "Not assessed/secondary"},
           {tmpl::Value(1), "Pass/success"},
           {tmpl::Value(2), "Partially successful/warning"},
           {tmpl::Value(3), "Fail/danger"},
           {tmpl::Value(4), "Not applicable/info"},
           {tmpl::Value(7), "7/secondary"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(function("result", result), want);
  }
  // The name of a result is not accepted in place of its number.
  EXPECT_THROW(function("result", tmpl::Value("Pass")), tmpl::ExecError);
}

// Every label is drawn with its colour and the text that reads on it; a
// colour of no background of its own (none, one that no write takes, or a
// valid one the label dialog does not offer) draws as the plain badge, with
// no shade chosen for a colour that is not drawn.
TEST_F(Trees, LabelsCarryTheirColourAndTheTextThatReadsOnIt) {
  struct Case {
    std::string colour, want;
  };
  for (const auto& [colour, want] : std::vector<Case>{
           {"ff0000", "vrn-label vrn-label-ff0000 vrn-label-dark"},
           {"0006b9", "vrn-label vrn-label-0006b9 vrn-label-light"},
           {"0006B9", "vrn-label vrn-label-0006b9 vrn-label-light"},  // the rule's name is in lower case
           {"000000", "vrn-label"},
           {"ffffff", "vrn-label"},
           {"", "vrn-label"},
           {"f00; x", "vrn-label"},
       }) {
    // Traced by the colour, since four rows expect the same bare "vrn-label" and the expected text
    // would not tell them apart.
    SCOPED_TRACE(colour);
    EXPECT_EQ(function("label", tmpl::Value(colour)), want);
  }
  EXPECT_THROW(function("label", tmpl::Value(7)), tmpl::ExecError);
}

TEST_F(Trees, PlainMarkdownIsTheTextWithoutMarkup) {
  // A link keeps its text and loses its address, and inline tags go while their content stays.
  // What remains is escaped once, so "&" becomes "&amp;".
  EXPECT_EQ(function("plain", tmpl::Value("The **web shop**, [ours](https://example.org) & <b>more</b>")),
            "The web shop, ours &amp; more");
  // Unlike the b element above, a script element takes its content with it, which leaves nothing.
  EXPECT_EQ(function("plain", tmpl::Value("<script>alert(1)</script>")), "");
  // As typed, and escaped where it stands.
  EXPECT_EQ(function("plain", tmpl::Value("a < b -- \"c\"... &lt;i&gt;")), "a &lt; b -- &#34;c&#34;... &lt;i&gt;");
  EXPECT_THROW(function("plain", tmpl::Value(42)), tmpl::ExecError);
}

TEST_F(Trees, DurationsLeaveOutTheirZeroParts) {
  namespace duration = domain::duration;
  struct Case {
    tmpl::Value value;
    std::string want;
  };
  // Named objects, not temporaries within the table, so that they are still alive when the loop
  // body reads the values made from them.
  const duration::Duration quarter = duration::NewDuration(0, 15, 0);
  const duration::Duration longer = duration::NewDuration(1, 2, 5);
  const duration::Duration none;
  for (const auto& [value, want] : std::vector<Case>{
           {tmpl::Value::Record(quarter), "15 min"},
           {tmpl::Value::Record(longer), "1 h 2 min 5 s"},
           {tmpl::Value::Record(none), "0 min"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(function("duration", value), want);
  }
  // The parts come as whole numbers under H, M and S. A zero part is left out, as the seconds are
  // here, and in the next row 9 seconds stand alone without "0 h" or "0 min".
  EXPECT_EQ(function("duration-parts", tmpl::Value(tmpl::Map{{"H", 2}, {"M", 30}, {"S", 0}})), "2 h 30 min");
  EXPECT_EQ(function("duration-parts", tmpl::Value(tmpl::Map{{"H", 0}, {"M", 0}, {"S", 9}})), "9 s");
  EXPECT_THROW(function("duration", tmpl::Value("15 min")), tmpl::ExecError);
  // One part given as text is enough to refuse the call: "2" is not converted to a number.
  EXPECT_THROW(function("duration-parts", tmpl::Value(tmpl::Map{{"H", "2"}, {"M", 30}, {"S", 0}})), tmpl::ExecError);
}

// A time needed is measured to the second: one of no time at all (a step
// done within a second) reads in seconds, as its neighbours do.
TEST_F(Trees, NeededTimesReadInSecondsDownToNone) {
  namespace duration = domain::duration;
  // The row holds the duration itself, and the loop makes the record from it while the row is
  // alive.
  struct Case {
    duration::Duration value;
    std::string want;
  };
  // The second row is 0.4 s: the multiplication comes first because 2 / 5 alone is 0 in whole
  // numbers. It reads "0 s" like no time at all, so a part of a second is neither shown nor
  // rounded up to one.
  for (const auto& [value, want] : std::vector<Case>{
           {duration::Duration(), "0 s"},
           {duration::Duration(duration::Second.Nanoseconds() * 2 / 5), "0 s"},
           {duration::NewDuration(0, 0, 3), "3 s"},
           {duration::NewDuration(0, 15, 0), "15 min"},
           {duration::NewDuration(1, 2, 5), "1 h 2 min 5 s"},
       }) {
    SCOPED_TRACE(want);
    EXPECT_EQ(function("needed", tmpl::Value::Record(value)), want);
  }
  // A bare number is refused, since it does not say which unit it counts.
  EXPECT_THROW(function("needed", tmpl::Value(3)), tmpl::ExecError);
}

TEST_F(Trees, EachTreeBringsItsFrame) {
  const Request r("GET", "/explore/projects", {{"Accept-Language", "de-DE"}});
  struct Case {
    std::string name;
    std::function<templates::LoadedTemplate()> tree;
    std::string_view entry;
    std::vector<std::string> present, absent;
  };
  // The absent lists hold marks of the other frames: "menu-explore" belongs to the sidebar and
  // "print-page" to the print frame. The print frame shares the footer's version with the full
  // page but has neither the sign-in button nor its dialog.
  for (const auto& c : std::vector<Case>{
           {"no sidebar", [&] { return GetNoSideBarTree(r); }, kPageEntry,
            {"<!DOCTYPE html>", R"(id="signin-button")", R"(id="signin-modal")", R"(id="footer-version">9.9<)",
             "<em>to</em>"},
            {R"(id="menu-explore")", "print-page"}},
           {"sidebar", [&] { return GetSideBarTree(r); }, kPageEntry,
            {"<!DOCTYPE html>", R"(id="signin-button")", R"(id="menu-explore")"},
            {"print-page"}},
           {"print", [&] { return GetPrintTree(r); }, kPrintEntry,
            {"<!DOCTYPE html>", "print-page", R"(id="print-button")", R"(id="footer-version">9.9<)"},
            {R"(id="signin-button")", R"(id="signin-modal")", R"(id="menu-explore")"}},
       }) {
    SCOPED_TRACE(c.name);
    // The page's file is appended to the frame's tree before the entry is looked up, and the
    // section expected next shows that the frame really calls the page's content.
    const std::string out = page(EntryTemplate(c.tree().Append("pages-test/show"), c.entry));
    EXPECT_NE(out.find(R"(<section id="page">)"), std::string::npos) << out;
    for (const auto& s : c.present) EXPECT_NE(out.find(s), std::string::npos) << s << "\nin\n" << out;
    for (const auto& s : c.absent) EXPECT_EQ(out.find(s), std::string::npos) << s << "\nin\n" << out;
  }
}

// The page's files are named once: the frame adds the project's tabs to the
// full page of a project, never to a fragment nor to another frame.
TEST_F(Trees, AFragmentRequestGetsThePageWithoutFrameOrProjectTabs) {
  struct Case {
    std::string target;
    Frame frame;
    bool fragment, tabs;
  };
  // "true" and "1" both ask for a fragment, and then the frame no longer matters, not even the
  // print frame. "yes" is no truth value, so that request gets the full page with its tabs.
  for (const auto& [target, frame, fragment, tabs] : std::vector<Case>{
           {"/ann/shop/testcases/?fragment=true", Frame::Project, true, false},
           {"/ann/shop/testcases/?fragment=true", Frame::NoSideBar, true, false},
           {"/ann/shop/testcases/?fragment=1", Frame::Print, true, false},
           {"/ann/shop/testcases/?fragment=yes", Frame::Project, false, true},
           {"/ann/shop/testcases/", Frame::Project, false, true},
           {"/ann/shop/testcases/", Frame::NoSideBar, false, false},
           {"/ann/shop/testcases/", Frame::SideBar, false, false},
           {"/ann/shop/testcases/", Frame::Print, false, false},
       }) {
    // The frame appears as its position in the enum, so Frame::Project reads as 3.
    SCOPED_TRACE(target + " in frame " + std::to_string(static_cast<int>(frame)));
    const tmpl::Template t = PageTemplate(Request("GET", target), frame, {"pages-test/show"});
    const std::string out = page(t);
    if (fragment) {
      EXPECT_EQ(t.Name(), kFragmentEntry);
      // Checking both ends shows that nothing stands around the section, which a mere search for
      // it would miss.
      EXPECT_TRUE(out.starts_with(R"(<section id="page">)")) << out;
      EXPECT_TRUE(out.ends_with("</section>")) << out;
    } else {
      EXPECT_EQ(t.Name(), frame == Frame::Print ? kPrintEntry : kPageEntry);
      EXPECT_TRUE(out.starts_with("<!DOCTYPE html>")) << out;
      EXPECT_NE(out.find(R"(<section id="page">)"), std::string::npos) << out;
    }
    // Comparing the search with the flag covers both directions: the tabs must be there when the
    // row says so and must be missing otherwise.
    EXPECT_EQ(out.find(R"(id="project-tabs")") != std::string::npos, tabs) << out;
    EXPECT_EQ(out.find(R"(id="menu-explore")") != std::string::npos, !fragment && frame == Frame::SideBar) << out;
  }
}

TEST_F(Trees, AnEntryThatTheFilesDoNotDefineAborts) {
  try {
    // The base tree has no frame files, and those are what define "header", so the lookup must
    // fail. The abort arrives as an exception here; FAIL is reached only when the lookup returns.
    EntryTemplate(GetBaseTree(Request("GET", "/")).Append("pages-test/show"), kPageEntry);
    FAIL() << "no abort";
  } catch (const platform::abort::Abort& a) {
    // The whole message is compared, with the templates it lists, so defining a further template
    // in the show file changes the expected text.
    EXPECT_EQ(a.Message(), R"(The page's templates define no template "header": {name: "show.tmpl", templates: ["show.tmpl", "tab-content"]})");
  }
}

}  // namespace
}  // namespace vrn::web::handler
