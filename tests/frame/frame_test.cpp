// The site frame's template files, combined as the page trees combine them and
// executed with a small page, for visitors and signed-in users. The template
// functions are stand-ins: T gives the English text of the real translation
// file and fails for an id that file lacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/i18n/bundle.h"
#include "platform/testutil/testutil.h"
#include "platform/tmpl/set.h"

namespace {

namespace fs = std::filesystem;
namespace i18n = vrn::platform::i18n;
namespace testutil = vrn::platform::testutil;
namespace tmpl = vrn::platform::tmpl;

using ::testing::HasSubstr;
using ::testing::Not;

// The frame files of the page trees, in the order the trees append them.
const std::vector<std::string> kNoSideBarTree = {"static/header", "static/navbar",           "static/footer",
                                                 "modal/sign-in", "modal/leave-page", "static/content-no-sidebar"};
// The last name of a tree serves as its trace label in the tests below, so this one reports as
// explore/menu-explore and the one above as static/content-no-sidebar.
const std::vector<std::string> kSideBarTree = {"static/header",         "static/navbar",
                                               "static/footer",         "modal/sign-in",
                                               "modal/leave-page",      "static/content-sidebar",
                                               "explore/menu-explore"};
// Callers name the entry "header-print" when they render this tree, because render starts from
// "header" by default.
const std::vector<std::string> kPrintTree = {"static/header-print", "static/navbar-print", "static/footer-print",
                                             "static/content-print"};

// Defines just the block that the frame leaves to a page. It prints Owner from the context, so
// finding "Page of ..." in the output shows both that the frame reached the page's block and that
// it handed the context on.
const char* const kPage = R"({{define "tab-content"}}<p id="page-content">Page of {{.Owner}}</p>{{end}})";

// Names are relative to the templates folder and carry no extension: "static/header" becomes
// templates/static/header.tmpl below the source directory.
fs::path templateFile(const std::string& name) { return testutil::SourceDir() / "templates" / (name + ".tmpl"); }

// Both translation files, as start-up loads them.
const i18n::Bundle& bundle() {
  // Loaded on first use and then shared by every test, so the JSON files are parsed once per
  // process. Building it in a lambda allows the finished bundle to be const.
  static const i18n::Bundle b = [] {
    i18n::Bundle b;
    for (const char* file : {"en-us.all.json", "de-DE.all.json"}) {
      b.LoadTranslationFile(testutil::SourceDir() / "static" / "i18n" / file);
    }
    return b;
  }();
  return b;
}

// Searches the ids listed for this one language, so an id that only the other file has counts as
// missing here.
bool hasMessage(std::string_view language, const std::string& id) {
  const auto ids = bundle().MessageIDs(language);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What the templates may call while they are parsed and executed. printMarkdown renders nothing:
// it wraps the text in a paragraph and returns it as HTML, so markup in the argument reaches the
// output unescaped. The global message test relies on that.
tmpl::FuncMap stubFunctions() {
  return {
      {"T",
       [](tmpl::Args a) {
         const std::string id(a[0].AsString());
         // Asked before translating, so a missing id ends the render with an exception that names
         // it, whatever Translate would return for it.
         if (!hasMessage(i18n::kEnglish, id)) throw std::runtime_error("no English text for " + id);
         return tmpl::Value(bundle().Translate(i18n::kEnglish, id));
       }},
      {"printMarkdown",
       [](tmpl::Args a) { return tmpl::Value(tmpl::HTML{"<p class=\"m-0\">" + std::string(a[0].AsString()) + "</p>"}); }},
      {"provideTimeago", [](tmpl::Args a) { return tmpl::Value(a[0].AsTime().RFC3339()); }},
  };
}

// The tree's files and the page, executed from `entry`.
std::string render(const std::vector<std::string>& tree, const tmpl::Map& context, const std::string& entry = "header",
                   const std::string& page = kPage) {
  const tmpl::FuncMap funcs = stubFunctions();
  tmpl::Set set(funcs);
  for (const auto& name : tree) set.Add(tmpl::Set::ParseFile(templateFile(name).string(), funcs));
  // Added after the frame files, since a page may define "title" and "head" again and its
  // definitions have to win over those of the frame. PagesMayReplaceTitleAndHead checks this
  // order.
  set.Add(tmpl::Set::Parse("page.tmpl", page, funcs));
  std::string out;
  set.Clone().Execute(entry, tmpl::Value(context), out);
  return out;
}

// The defaults describe a site with no active message and with registration closed, so a test
// names only the fields it varies.
struct Settings {
  bool showMessage = false;
  std::string message{};
  std::string messageType{};
  bool registrationOpen = false;
};

// Maps the fields to the keys that the templates read; showMessage, for instance, becomes
// IsGlobalMessageActive. A key spelled differently here would no longer reach the template's
// condition.
tmpl::Value settingsValue(const Settings& s) {
  return tmpl::Value(tmpl::Map{
      {"Id", tmpl::Value(1)},
      {"IsGlobalMessageActive", tmpl::Value(s.showMessage)},
      {"IsRegistrationAllowed", tmpl::Value(s.registrationOpen)},
      {"GlobalMessage", tmpl::Value(s.message)},
      {"GlobalMessageType", tmpl::Value(s.messageType)},
  });
}

// The base keys of a page context for a visitor.
tmpl::Map visitor(const Settings& settings = {}) {
  // User is present but holds an empty value, as nobody is signed in. The version is the one that
  // the tests look for in the footer.
  return {
      {"version", tmpl::Value("1.6.0")},      {"SystemSettings", settingsValue(settings)},
      {"SignedIn", tmpl::Value(false)},       {"User", tmpl::Value()},
      {"Member", tmpl::Value(false)},         {"TaskCount", tmpl::Value(0)},
      {"Owner", tmpl::Value("the visitor")},
  };
}

// The defaults are an ordinary user with a display name and no open tasks; tests override single
// fields.
struct User {
  std::string name = "ann";
  std::string displayName = "Ann Example";
  bool isAdmin = false;
  int taskCount = 0;
};

// The base keys of a page context for a signed-in user.
tmpl::Map signedIn(const User& u, const Settings& settings = {}) {
  // Starts from the visitor's map and replaces four keys, so both kinds of context have the same
  // keys at the top level. Member stays false.
  tmpl::Map m = visitor(settings);
  m["SignedIn"] = tmpl::Value(true);
  m["User"] = tmpl::Value(tmpl::Map{
      {"Name", tmpl::Value(u.name)},
      {"DisplayName", tmpl::Value(u.displayName)},
      {"IsAdmin", tmpl::Value(u.isAdmin)},
  });
  m["TaskCount"] = tmpl::Value(u.taskCount);
  m["Owner"] = tmpl::Value(u.name);
  return m;
}

// Every local address (href and src) that the output names.
std::vector<std::string> localAddresses(const std::string& html) {
  // Group 1 is the address without its quotes. It has to begin with a slash, so href="/users/ann"
  // yields /users/ann while href="#top" is passed over. The raw string needs its own delimiter
  // because the pattern itself contains a parenthesis followed by a quote.
  static const std::regex address(R"re((?:href|src)="(/[^"]*)")re");
  std::vector<std::string> r;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), address); it != std::sregex_iterator(); ++it) {
    r.push_back((*it)[1]);
  }
  return r;
}

TEST(Frame, FullPagesLoadBootstrapOurModuleAndThePage) {
  // Two trees with two contexts each make four renders, all held to the same expectations.
  for (const auto& tree : {kNoSideBarTree, kSideBarTree}) {
    SCOPED_TRACE(tree.back());
    for (const auto& context : {visitor(), signedIn(User{})}) {
      const std::string out = render(tree, context);
      EXPECT_THAT(out, testing::StartsWith("<!DOCTYPE html>"));
      EXPECT_THAT(out, HasSubstr(R"(<link rel="stylesheet" href="/static/vendor/bootstrap/css/bootstrap.min.css">)"));
      EXPECT_THAT(out, HasSubstr(R"(<script src="/static/vendor/bootstrap/js/bootstrap.bundle.min.js" defer></script>)"));
      EXPECT_THAT(out, HasSubstr(R"(<script type="module" src="/static/js/frame.js"></script>)"));
      EXPECT_THAT(out, HasSubstr("<title>Verantis</title>"));
      EXPECT_THAT(out, HasSubstr(R"(<p id="page-content">Page of )"));
      EXPECT_THAT(out, HasSubstr(R"(<span id="footer-version">1.6.0</span>)"));
      // Scripts come from files only, and no element carries an event handler.
      EXPECT_THAT(out, Not(testing::ContainsRegex("<script>|<script [^>]*>[^<]")));
      // The blank before "on" ties the match to the start of an attribute name: onclick= after a
      // blank is found, but data-action= is not.
      EXPECT_THAT(out, Not(testing::ContainsRegex(R"(\son[a-z]+=)")));
    }
  }
}

TEST(Frame, VisitorsGetTheSignInDialog) {
  // Only the link to /register may depend on this flag; the dialog is expected either way.
  for (bool registrationOpen : {false, true}) {
    SCOPED_TRACE(registrationOpen);
    const std::string out = render(kNoSideBarTree, visitor({.registrationOpen = registrationOpen}));
    EXPECT_THAT(out, HasSubstr(R"(data-bs-target="#signin-modal" id="signin-button">Sign in</button>)"));
    EXPECT_THAT(out, HasSubstr(R"(<div class="modal fade" id="signin-modal")"));
    EXPECT_THAT(out, HasSubstr(R"(<form class="modal-content" id="signin-form" method="post" action="/signin">)"));
    EXPECT_THAT(out, HasSubstr(R"(type="text" id="inputIdentifier" name="inputIdentifier")"));
    EXPECT_THAT(out, HasSubstr(R"(type="password" id="inputPassword" name="inputPassword")"));
    EXPECT_THAT(out, HasSubstr(R"(id="signin-error" data-failure="Signing in failed. Please try again.")"));
    EXPECT_THAT(out, Not(HasSubstr("signout-button")));
    EXPECT_THAT(out, Not(HasSubstr("/users/")));
    EXPECT_THAT(out, Not(HasSubstr("/dashboard/tasks/opened")));
    // Comparing the two booleans covers both directions: the link has to be there when
    // registration is open and absent when it is closed.
    EXPECT_EQ(out.find(R"(href="/register")") != std::string::npos, registrationOpen);
  }
}

TEST(Frame, SignedInUsersGetTheirMenuAndOpenTasks) {
  // One row of the table: the user to render and what the navbar has to show for that user.
  struct Case {
    User user;
    std::string menuLabel;
    std::string profileLink;
    bool systemSettings;
    std::string badge;  // empty: no count shown
  };
  // A count shows only above zero: 3 and 12 give a badge, 0 and -1 give none. The row for root has
  // an empty display name, so the menu button falls back to the user name, and it is the only
  // administrator, so only there is the link to /settings expected.
  for (const auto& c : std::vector<Case>{
           {{.taskCount = 3}, ">Ann Example</button>", R"(href="/users/ann")", false,
            R"(id="navbar-task-count">3<span class="visually-hidden"> open tasks</span>)"},
           {{.taskCount = 0}, ">Ann Example</button>", R"(href="/users/ann")", false, ""},
           {{.taskCount = -1}, ">Ann Example</button>", R"(href="/users/ann")", false, ""},
           {{.name = "root", .displayName = "", .isAdmin = true, .taskCount = 12}, ">root</button>",
            R"(href="/users/root")", true, R"(id="navbar-task-count">12<)"},
           // The name lands in a path: a blank is %20, markup is text.
           {{.name = "ann lee", .displayName = "Ann <b>Lee</b>"}, ">Ann &lt;b&gt;Lee&lt;/b&gt;</button>",
            R"(href="/users/ann%20lee")", false, ""},
       }) {
    // The count is part of the label because three rows share the name ann.
    SCOPED_TRACE(c.user.name + " " + std::to_string(c.user.taskCount));
    const std::string out = render(kSideBarTree, signedIn(c.user));
    EXPECT_THAT(out, HasSubstr(c.menuLabel));
    EXPECT_THAT(out, HasSubstr(c.profileLink));
    // The name is compared without escaping, which works as long as no row has a user name with
    // markup in it. Markup belongs in the display name, as in the last row.
    EXPECT_THAT(out, HasSubstr("<strong>" + c.user.name + "</strong>"));
    EXPECT_THAT(out, HasSubstr(R"(<button class="dropdown-item" type="button" id="signout-button">Sign out</button>)"));
    EXPECT_THAT(out, HasSubstr(R"(href="/dashboard/tasks/opened")"));
    EXPECT_EQ(out.find(R"(href="/settings")") != std::string::npos, c.systemSettings);
    if (c.badge.empty()) {
      // The element itself has to be gone, not just its number.
      EXPECT_THAT(out, Not(HasSubstr("navbar-task-count")));
    } else {
      EXPECT_THAT(out, HasSubstr(c.badge));
    }
    EXPECT_THAT(out, Not(HasSubstr("signin-modal")));
    EXPECT_THAT(out, Not(HasSubstr("signin-button")));
  }
}

TEST(Frame, GlobalMessageShowsOnlyWhileActive) {
  const Settings on{.showMessage = true, .message = "**Down** at <i>8</i>", .messageType = "warning"};
  // Text and type are still set here, so only the flag can account for the missing message.
  const Settings off{.showMessage = false, .message = "**Down** at 8", .messageType = "warning"};
  // The type ends up in the class alert-warning. The stars and the <i> stand unchanged because the
  // stub for printMarkdown neither renders nor escapes.
  const std::string shown =
      R"(<div class="alert alert-warning global-message mb-0" role="status"><p class="m-0">**Down** at <i>8</i></p></div>)";
  for (const auto& tree : {kNoSideBarTree, kSideBarTree}) {
    SCOPED_TRACE(tree.back());
    EXPECT_THAT(render(tree, visitor(on)), HasSubstr(shown));
    EXPECT_THAT(render(tree, signedIn(User{}, on)), HasSubstr(shown));
    EXPECT_THAT(render(tree, visitor(off)), Not(HasSubstr("global-message")));
    EXPECT_THAT(render(tree, signedIn(User{}, off)), Not(HasSubstr("global-message")));
  }
}

TEST(Frame, ExploreMenuOnlyBesideTheSideBarContent) {
  const std::string withMenu = render(kSideBarTree, visitor());
  for (const char* link : {R"(href="/explore/projects" data-nav-prefix="/explore/projects">Projects</a>)",
                           R"(href="/explore/users" data-nav-prefix="/explore/users">Users</a>)",
                           R"(href="/explore/groups" data-nav-prefix="/explore/groups">Groups</a>)"}) {
    EXPECT_THAT(withMenu, HasSubstr(link));
  }
  // The menu has to precede the page in the document. Were the menu missing, find would return
  // npos, the largest value, and the comparison would fail as well.
  EXPECT_LT(withMenu.find(R"(id="menu-explore")"), withMenu.find(R"(id="page-content")"));
  EXPECT_THAT(render(kNoSideBarTree, visitor()), Not(HasSubstr("menu-explore")));
}

TEST(PrintFrame, PlainPageWithPrintButtonAndNoSession) {
  // The signed-in user has three open tasks, so a badge would show if the print frame had one.
  for (const auto& context : {visitor(), signedIn(User{.taskCount = 3})}) {
    const std::string out = render(kPrintTree, context, "header-print");
    EXPECT_THAT(out, testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(out, HasSubstr(R"(<link rel="stylesheet" href="/static/vendor/bootstrap/css/bootstrap.min.css">)"));
    EXPECT_THAT(out, HasSubstr(R"(<link rel="stylesheet" href="/static/css/print.css">)"));
    EXPECT_THAT(out, HasSubstr(R"(<script type="module" src="/static/js/print.js"></script>)"));
    EXPECT_THAT(out, HasSubstr(R"(data-action="print" id="print-button">Print</button>)"));
    EXPECT_THAT(out, HasSubstr(R"(<p id="page-content">Page of )"));
    EXPECT_THAT(out, HasSubstr(R"(<span id="footer-version">1.6.0</span>)"));
    EXPECT_THAT(out, Not(HasSubstr("signin")));
    EXPECT_THAT(out, Not(HasSubstr("signout")));
    EXPECT_THAT(out, Not(HasSubstr("navbar-task-count")));
  }
}

TEST(Frame, PagesMayReplaceTitleAndHead) {
  // Replaces both optional blocks beside the required one. Its title calls T, which shows that
  // pages get the same functions as the frame files.
  const std::string page = R"({{define "title"}}Cases · {{T "site-name"}}{{end}})"
                           R"({{define "head"}}<script type="module" src="/static/js/page.js"></script>{{end}})"
                           R"({{define "tab-content"}}<p id="page-content">cases</p>{{end}})";
  struct Case {
    std::vector<std::string> tree;
    std::string entry;
  };
  // Each tree is paired with the template it starts from, as the print tree has a different one.
  for (const auto& [tree, entry] : std::vector<Case>{{kNoSideBarTree, "header"}, {kSideBarTree, "header"},
                                                     {kPrintTree, "header-print"}}) {
    SCOPED_TRACE(tree.back());
    const std::string out = render(tree, visitor(), entry, page);
    EXPECT_THAT(out, HasSubstr("<title>Cases · Verantis</title>"));
    const auto script = out.find(R"(<script type="module" src="/static/js/page.js"></script>)");
    // Fatal, unlike the checks around it, because the next line compares this offset and needs a
    // real one.
    ASSERT_NE(script, std::string::npos);
    EXPECT_LT(script, out.find("</head>"));
    EXPECT_THAT(out, HasSubstr(R"(<p id="page-content">cases</p>)"));
  }
}

TEST(Frame, LocalAddressesNameFilesOfTheBasePath) {
  const fs::path root = testutil::SourceDir();
  std::set<std::string> addresses;
  // Open registration and an administrator bring in links that are otherwise left out. The set
  // drops the addresses that several renders share.
  for (const auto& out : {render(kSideBarTree, visitor({.registrationOpen = true})),
                          render(kSideBarTree, signedIn(User{.isAdmin = true})),
                          render(kPrintTree, visitor(), "header-print")}) {
    for (const auto& a : localAddresses(out)) addresses.insert(a);
  }
  for (const auto& a : addresses) {
    // Other local addresses, such as /register, are routes with no file behind them. The leading
    // slash is cut off because joining a path with an absolute one would discard root:
    // /static/css/print.css has to become static/css/print.css below it.
    if (a.starts_with("/static/")) {
      EXPECT_TRUE(fs::is_regular_file(root / a.substr(1))) << a;
    }
  }
  // The router serves the icon at the top from the favicon folder.
  EXPECT_TRUE(addresses.contains("/favicon.ico"));
  EXPECT_TRUE(fs::is_regular_file(root / "static/img/favicons/favicon.ico"));
}

TEST(Frame, EveryTextIdIsInBothTranslationFiles) {
  // Finds calls with a literal id right after opening braces, with or without a trim dash, or
  // after a parenthesis: {{T "sign-in"}} and (T "sign-in") both yield sign-in. Reading the sources
  // also reaches branches that no render above takes.
  static const std::regex call(R"re((?:\{\{-?|\()\s*T\s+"([^"]+)")re");
  // The trees share files, and the set has each of them read once.
  std::set<std::string> files(kNoSideBarTree.begin(), kNoSideBarTree.end());
  files.insert(kSideBarTree.begin(), kSideBarTree.end());
  files.insert(kPrintTree.begin(), kPrintTree.end());
  std::set<std::string> ids;
  for (const auto& f : files) {
    const std::string text = testutil::ReadFile(templateFile(f));
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      ids.insert((*it)[1]);
    }
  }
  // Guards the loop below, which would pass without checking anything if the pattern stopped
  // matching.
  ASSERT_THAT(ids, testing::Contains("sign-in"));
  for (const auto& id : ids) {
    EXPECT_TRUE(hasMessage("en-US", id)) << id;
    EXPECT_TRUE(hasMessage("de-DE", id)) << id;
  }
}

}  // namespace
