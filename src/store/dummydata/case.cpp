/*
 * Builds the sample test cases of both projects from tables of text. A caseText entry goes through
 * newCase, which makes the case and has version fill in its first version, with the creation time
 * counted back from the project's clock. The system versions a case applies to are cut out of
 * searchEngineVersions by chosen, or handed in whole for project 2. sampleCases joins the two
 * lists, project 1 first, and other code relies on the resulting positions.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

using domain::project::Project;
using domain::project::Variant;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Precondition;
using domain::test::Step;
using domain::test::SUTVersions;
using platform::timeutil::Time;

namespace {

// One of project 1's SUT versions with all its variants, all but some, or only some.
struct sutChoice {
  // All ignores the list of variants, Without drops the variants named in it, and Only drops those
  // not named. A choice that gives just a name therefore keeps the version whole.
  enum Kind { All, Without, Only };
  const char* name;
  Kind kind = All;
  std::vector<std::string> variants = {};
};

// Returns a new map with only the versions asked for; those not mentioned are absent rather than
// empty. A version name that searchEngineVersions lacks makes at() throw, whereas an unknown
// variant name is passed over silently, so check the spelling of variants when changing a choice.
SUTVersions chosen(std::initializer_list<sutChoice> choices) {
  const SUTVersions all = searchEngineVersions();
  SUTVersions out;
  for (const sutChoice& c : choices) {
    Version v = all.at(c.name);
    // Works on the copy v, so the full set stays intact. With Only and {"v1018"}, "v1018" is named
    // and stays while the rest go; with Without and {"v512"}, just "v512" goes; with All the
    // condition is false for each variant.
    std::erase_if(v.Variants, [&](const Variant& variant) {
      const bool named = std::find(c.variants.begin(), c.variants.end(), variant.Name) != c.variants.end();
      return c.kind == sutChoice::Without ? named : c.kind == sutChoice::Only && !named;
    });
    out[c.name] = std::move(v);
  }
  return out;
}

SUTVersions everywhere() { return chosen({{"Desktop"}, {"Android"}, {"iOS"}}); }

// How long before the start a case version was made.
enum class Age { OneDay, TwoDays, TwoHours };

// Whole days go through calendarShift, two hours are a plain span taken off. TwoHours leaves the
// switch for the last return, and so would a new Age without a case of its own, which would then
// count as two hours.
Time madeBefore(Time start, Age age) {
  switch (age) {
    case Age::OneDay:
      return calendarShift(start, 0, 0, -1);
    case Age::TwoDays:
      return calendarShift(start, 0, 0, -2);
    case Age::TwoHours:
      break;
  }
  return start.Add(-2 * platform::timeutil::kHour);
}

// What differs between sample cases. The entries below are written as braced lists in field order,
// so moving or inserting a field changes the meaning of each of them.
struct caseText {
  std::string name;
  std::string description;
  std::vector<std::string> extraPreconditions;
  std::vector<std::pair<std::string, std::string>> steps;  // action, expected result
  int minutes;
  // Comes last and has a default, so only entries of another age have to give one: the Firefox
  // case is two days old, those for Chromium and Opera two hours.
  Age age = Age::OneDay;
};

// Makes one version of a case. The description is a parameter of its own and t.description is not
// read here, because the two versions of "Search for Recipes" share a caseText but differ in that
// text.
CaseVersion version(const caseText& t, int nr, const char* message, bool isMinor, std::string description,
                    SUTVersions versions, Time created, const domain::id::TestID& id) {
  CaseVersion v;
  v.VersionNr = nr;
  v.Message = message;
  v.IsMinor = isMinor;
  v.Description = std::move(description);
  // The open start page is the first precondition of each version; the extra ones follow in the
  // order given. A case without extras thus still has one.
  v.Preconditions.push_back(Precondition{0, 0, siteOpened()});
  for (const auto& extra : t.extraPreconditions) v.Preconditions.push_back(Precondition{0, 0, extra});
  v.Versions = std::move(versions);
  v.Duration = domain::duration::NewDuration(0, t.minutes, 0);
  for (const auto& [action, expected] : t.steps) {
    // The step is built before it is appended, so size() still counts the steps before it: the
    // first gets 0 + 1 = 1, the second 2.
    v.Steps.push_back(Step{action, expected, static_cast<int>(v.Steps.size()) + 1});
  }
  v.CreationDate = created;
  v.Case = id;
  return v;
}

// The clock of a project's cases: UTC for project 1, local time for project 2.
using Clock = Time (*)();

// Makes a case with its single version, number 1 and not minor. The versions are taken by value
// and moved on, so a caller may pass a temporary or keep its own copy.
Case newCase(const Project& p, const caseText& t, SUTVersions versions, Clock now) {
  const Time start = now();
  Case c;
  // Name and project have to be set before c.ID() is called below, because the ID that the version
  // stores is made of them.
  c.Name = t.name;
  c.Project = p.ID();
  c.TestCaseVersions.push_back(
      version(t, 1, "Initial test case created", false, t.description, std::move(versions),
              madeBefore(start, t.age), c.ID()));
  return c;
}

// Texts are made by functions rather than kept in globals: the world is
// built while the program's globals are, and those of this file may not be
// there yet.
using stepText = std::pair<std::string, std::string>;
stepText openSettings() { return {"Open the settings menu.", "The settings menu opens."}; }
stepText searchFromAddressBar() {
  return {"Search for \"news\" from the address bar.", std::string("The results come from ") + kSearchEngine + "."};
}

// "Search for Recipes" was corrected in a second, minor version; its first
// version applied to three browsers.
Case recipes(const Project& p) {
  // The description stays empty here, as each of the two versions gets its own further down.
  const caseText t{"Search for Recipes", "", {}, {{"Search for \"pancake recipe\".", "Recipes for pancakes are listed."}}, 3};
  // The empty map of versions is a placeholder: the first version receives the three browsers
  // below.
  Case c = newCase(p, t, {}, exactNowUTC);
  SUTVersions browsers;
  for (const auto& [name, variants] : std::initializer_list<std::pair<const char*, std::vector<const char*>>>{
           {"Firefox", {"v0.2", "v0.3.1", "v0.4.6", "v42.5.25"}},
           {"Chromium", {"v0.1.11", "v0.2.49", "v0.4.0", "v0.4.6"}},
           {"Opera", {"v0.175", "v0.204", "v1000", "v1019"}}}) {
    Version v{name, {}};
    for (const char* variant : variants) v.Variants.push_back(Variant{variant});
    browsers[name] = std::move(v);
  }
  CaseVersion& first = c.TestCaseVersions.front();
  // The misspelling is intended. It is what the second version corrects, so it must stay for the
  // history to make sense.
  first.Description = "Find a recipie for pancakes.";
  first.Versions = std::move(browsers);
  // Versions are kept newest first, hence the insertion at the front, which gives the order 2, 1.
  // The creation date is passed by value before the vector moves its elements; afterwards the
  // reference first is no longer valid and must not be used. Both versions carry the same date.
  c.TestCaseVersions.insert(c.TestCaseVersions.begin(),
                            version(t, 2, "Correcting a spelling mistake", true, "Find a recipe for pancakes.",
                                    everywhere(), first.CreationDate, c.ID()));
  return c;
}

// Gives the 12 cases of project 1. Their order is part of the data: the tests look up "Search for
// Recipes" at index 9 and the labelled case at index 0, so a new case in between shifts those
// positions.
std::vector<Case> searchEngineCases(const Project& p) {
  // Takes a caseText so that the calls can pass a bare braced list, and puts each case on the UTC
  // clock.
  const auto add = [&](std::vector<Case>& out, const caseText& t, SUTVersions versions) {
    out.push_back(newCase(p, t, std::move(versions), exactNowUTC));
  };
  std::vector<Case> out;
  add(out,
      {"Change Theme", "Switch the site between its light and its dark look.", {},
       {openSettings(), {"Choose the dark theme.", "The page turns dark."},
        {"Choose the light theme.", "The page turns light again."}}, 5},
      chosen({{"Desktop"}}));
  // back() is the case just added, so this has to stay directly behind "Change Theme".
  out.back().Labels = searchEngineCaseLabels();
  add(out,
      {"Search for Websites", "Search the web for a word.", {},
       {{"Type \"weather\" into the search field.", "Suggestions appear below the field."},
        {"Press Enter.", "Web pages about the weather are listed."}}, 5},
      everywhere());
  // Applies to all Desktop variants, to Android without 0.8.0 and to iOS without 0.22.0.
  add(out,
      {"Search for Images", "Search for pictures of a thing.", {},
       {{"Search for \"mountains\".", "Web pages about mountains are listed."},
        {"Switch to the image results.", "Pictures of mountains are shown in a grid."}}, 5},
      chosen({{"Desktop"}, {"Android", sutChoice::Without, {"0.8.0"}}, {"iOS", sutChoice::Without, {"0.22.0"}}}));
  add(out,
      {"Search for Definitions", "Look up what a word means.", {},
       {{"Search for \"define serendipity\".", "The meaning of the word is shown above the results."}}, 3},
      everywhere());
  // Android is left out altogether. The last step returns to English, so the extra precondition
  // holds again for the next run.
  add(out,
      {"Change Language", "Show the site in another language.", {"The site is shown in English."},
       {openSettings(), {"Open the language settings.", "A list of languages is shown."},
        {"Choose German.", "The site is shown in German."},
        {"Choose English.", "The site is shown in English again."}}, 7},
      chosen({{"Desktop", sutChoice::Without, {"v512"}}, {"iOS", sutChoice::Without, {"0.22.0"}}}));
  // The shared address bar step is appended as the fourth, so its number follows from its place in
  // the list.
  add(out,
      {installCase("Firefox"), std::string("Make ") + kSearchEngine + " the search engine of Firefox.", {},
       {{"Open the page of the browser extension.", "The page of the extension opens."},
        {"Click \"Add to Firefox\".", "Firefox asks for permission."},
        {"Allow the extension.", "The extension is installed."}, searchFromAddressBar()}, 8, Age::TwoDays},
      chosen({{"Desktop"}}));
  // Ends with the medium size for the same reason as the language case: the precondition is
  // restored.
  add(out,
      {"Change Font Size", "Make the text of the site larger and smaller.", {"The font size is set to medium."},
       {openSettings(), {"Open the appearance settings.", "The appearance settings are shown."},
        {"Choose a large font size.", "The text becomes larger."},
        {"Choose a small font size.", "The text becomes smaller."},
        {"Choose the medium font size.", "The text has its usual size again."}}, 7},
      everywhere());
  add(out,
      {"Map", "Show a place on a map.", {},
       {{"Search for \"Lisbon\".", "Results about Lisbon are listed."},
        {"Switch to the map results.", "A map of Lisbon is shown."},
        {"Zoom into the map.", "The map shows more detail."},
        {"Drag the map.", "The map follows the pointer."}}, 5},
      everywhere());
  // The narrowest choice of all: one variant each of Desktop, Android and iOS.
  add(out,
      {"Enable Autosuggestion", "Turn on the suggestions shown while typing.", {},
       {openSettings(), {"Open the search settings.", "The search settings are shown."},
        {"Turn the suggestions on.", "The switch shows that suggestions are on."},
        {"Save the settings.", "A message says that the settings were saved."},
        {"Go back to the start page.", "The start page is shown."},
        {"Type \"weat\" into the search field.", "Suggestions such as \"weather\" appear."}}, 6},
      chosen({{"Desktop", sutChoice::Only, {"v1018"}}, {"Android", sutChoice::Only, {"5.3.1"}},
              {"iOS", sutChoice::Only, {"7.5.2.0"}}}));
  // Built apart from add, since it has two versions. It has to be the tenth entry.
  out.push_back(recipes(p));
  // Four steps of its own and the shared search make five.
  add(out,
      {installCase("Chromium"), std::string("Make ") + kSearchEngine + " the search engine of Chromium.", {},
       {{"Open the settings of the browser.", "The settings open."},
        {"Open the search engine settings.", "A list of search engines is shown."},
        {std::string("Add ") + kSearchEngine + " as a search engine.", "It appears in the list."},
        {"Make it the default.", "It is marked as the default."}, searchFromAddressBar()}, 3, Age::TwoHours},
      chosen({{"Desktop"}}));
  add(out,
      {installCase("Opera"), std::string("Make ") + kSearchEngine + " the search engine of Opera.", {},
       {{"Open the page of the browser extension.", "The page of the extension opens."},
        {"Click \"Add to Opera\".", "The extension is installed."}, searchFromAddressBar()}, 3, Age::TwoHours},
      chosen({{"Desktop"}}));
  return out;
}

// Gives the 17 cases of project 2. They differ in their texts alone: none has an extra
// precondition or an age of its own, each takes 5 minutes, and all apply to the same versions.
std::vector<Case> vrnCases(const Project& p, const SUTVersions& vrn) {
  std::vector<Case> out;
  for (const caseText& t : std::vector<caseText>{
           {"Sign in", "Sign in with an account.", {},
            {{"Click \"Sign in\" and enter the name and the password of an account.", "The form takes them."},
             {"Confirm.", "The account's name is shown in the navigation bar."}}, 5},
           {"Sign out", "Sign out again.", {},
            {{"Open the menu of the account.", "The menu opens."}, {"Click \"Sign out\".", "Nobody is signed in."}}, 5},
           {"Registration", "Register a new account.", {},
            {{"Open the registration page and fill in the form.", "The form shows no error."},
             {"Send the form.", "The new account can sign in."}}, 5},
           {"Create a Project", "Create a new project.", {},
            {{"Click \"New project\" and enter a name and a description.", "The form takes them."},
             {"Create the project.", "The page of the new project opens."}}, 5},
           {"Comment on a test case", "Write a comment on a test case.", {},
            {{"Write a comment below a test case and send it.", "The comment is shown below the test case."}}, 5},
           {"Comment on a test sequence", "Write a comment on a test sequence.", {},
            {{"Write a comment below a test sequence and send it.", "The comment is shown below the sequence."}}, 5},
           {"Create test case", "Create a new test case.", {},
            {{"Open the form of a new test case and fill it in.", "The form takes the input."},
             {"Save the test case.", "The new test case is shown."}}, 5},
           {"Add test steps", "Add a step to a test case.", {},
            {{"Open the edit form of a test case and add a step.", "The new step is listed."},
             {"Save the test case.", "The test case shows the new step."}}, 5},
           {"Edit a test case", "Change a test case.", {},
            {{"Open the edit form of a test case.", "The form shows the test case."},
             {"Change its description.", "The form shows the new description."},
             {"Save it as a new version.", "The test case has one version more."}}, 5},
           {"Execute a test case", "Run a test case step by step.", {},
            {{"Start the execution of a test case.", "The first step is shown."},
             {"Record a result for every step and finish.", "A new protocol is stored."}}, 5},
           {"Create test sequence", "Create a new test sequence.", {},
            {{"Open the form of a new test sequence and choose test cases.", "The chosen cases are listed."},
             {"Save the test sequence.", "The new test sequence is shown."}}, 5},
           {"Assign a test case", "Give a test case to a tester.", {},
            {{"Choose a tester for a test case.", "The tester is selected."},
             {"Save the choice.", "The test case is among the tester's open tasks."}}, 5},
           {"Assign a test sequence", "Give a test sequence to a tester.", {},
            {{"Choose a tester for a test sequence.", "The tester is selected."},
             {"Save the choice.", "The sequence is among the tester's open tasks."}}, 5},
           {"View protocols", "Read the protocols of a project.", {},
            {{"Open the protocols of a project.", "The protocols are listed."},
             {"Open one of them.", "The results of its steps are shown."}}, 5},
           {"time execution", "Time the execution of a test case.", {},
            {{"Start the execution of a test case.", "The timer starts."},
             {"Wait a minute.", "The timer shows one minute."},
             {"Pause the timer.", "The timer stops."},
             {"Finish the execution.", "The protocol shows the time needed."}}, 5},
           {"Versioning", "Browse the versions of a test case.", {},
            {{"Open the history of a test case.", "Its versions are listed, the newest first."},
             {"Open an older version.", "The test case is shown as it was then."}}, 5},
           {"Print", "Print a test case.", {},
            {{"Open a test case.", "The test case is shown."},
             {"Click \"Print\".", "A print view of the test case opens."},
             {"Print the page.", "The printed page shows the test case."}}, 5},
       }) {
    // vrn is copied for each case, so no two share a map. Time::Now is read anew for each as well,
    // so the creation times, a day back, may differ slightly.
    out.push_back(newCase(p, t, vrn, Time::Now));
  }
  return out;
}

}  // namespace

std::string siteOpened() { return std::string("The start page of ") + kSearchEngine + " is open in the browser."; }

// The one place that words these names. A case's name is part of its ID, so whatever refers to an
// installation case should take the name from here rather than spell it out.
std::string installCase(const char* browser) { return std::string("Install ") + kSearchEngine + " for " + browser; }

// Needs at least two projects, in the order search engine and then application; the access is not
// checked. The result holds project 1's cases at 0 to 11 and project 2's at 12 to 28.
std::vector<Case> sampleCases(const std::vector<Project>& projects, const SUTVersions& vrn) {
  std::vector<Case> cases = searchEngineCases(projects[0]);
  // The temporary list lives until the loop ends, so its cases can be moved out instead of copied.
  for (Case& c : vrnCases(projects[1], vrn)) cases.push_back(std::move(c));
  return cases;
}

}  // namespace vrn::store::dummydata
