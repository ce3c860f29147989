/*
 * Checks the identifiers from four sides: how they nest, compare and print; which new names the
 * rules refuse; what Validate does against fake stores; and the JSON forms in both directions.
 * Refusals are compared as whole records or by their message, so a changed wording breaks these
 * tests. The fake checkers keep a list of the ids they were asked about, which shows both the form
 * of a question and whether it was put at all.
 */
#include "domain/id/id.h"
#include "domain/id/names.h"
#include "domain/id/refusal_testing.h"
#include "platform/jsonform/jsonform_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace vrn::domain::id {
namespace {

namespace jsonform = platform::jsonform;

// An existence checker over a fixed set of ids that remembers what it was
// asked, or fails when told to.
template <class Interface, class Id>
class FakeChecker : public Interface {
 public:
  // With fail set, each lookup throws, as a store that cannot answer would.
  explicit FakeChecker(std::set<Id> existing = {}, bool fail = false) : existing_(std::move(existing)), fail_(fail) {}
  bool Exists(const Id& id) const override {
    // Noted before the throw, so a failed lookup is recorded too.
    asked.push_back(id);
    if (fail_) throw std::runtime_error("store down");
    return existing_.count(id) > 0;
  }
  // Mutable because Exists is const in the interface; tests read it after the call.
  mutable std::vector<Id> asked;

 private:
  std::set<Id> existing_;
  bool fail_;
};
using Actors = FakeChecker<ActorExistenceChecker, ActorID>;
using Projects = FakeChecker<ProjectExistenceChecker, ProjectID>;
using Tests = FakeChecker<TestExistenceChecker, TestID>;
using Versions = FakeChecker<TestVersionExistenceChecker, TestVersionID>;
using Protocols = FakeChecker<ProtocolExistenceChecker, ProtocolID>;

// The signs <, > and & in these two constants stay plain in debug texts but are escaped in JSON,
// so the tests show that each form treats them its own way.
const ProjectID kProject(ActorID("owner"), "Project <1>");
const TestVersionID kVersion(TestID(kProject, "Login & out", true), 2);

// Gives an empty text when nothing was refused, which is why an empty want in the tables below
// means that the name passes.
std::string refusalMessage(const std::function<void()>& f) {
  const auto r = RefusalOf(f);
  return r ? r->message : "";
}

TEST(Identifiers, ContainTheOnesAboveThem) {
  const ProtocolID p(kVersion, 7);
  EXPECT_EQ(p.Actor(), "owner");
  EXPECT_EQ(p.Owner(), "owner");
  EXPECT_EQ(p.Project(), "Project <1>");
  EXPECT_EQ(p.Test(), "Login & out");
  EXPECT_TRUE(p.IsCase());
  EXPECT_EQ(p.TestVersion(), 2);
  EXPECT_EQ(p.Protocol, 7);
  // Compares only the part up to the version; the protocol number 7 plays no role here.
  EXPECT_EQ(static_cast<const TestVersionID&>(p), kVersion);
  EXPECT_NE(ProtocolID(kVersion, 8), p);
  // A case and a sequence of the same name are different tests, so the kind takes part in
  // equality.
  EXPECT_NE(TestID(kProject, "Login & out", false), TestID(kProject, "Login & out", true));
}

TEST(Identifiers, DebugStringsNameTheirFields) {
  const TestID seq(kProject, "Seq", false);
  EXPECT_EQ(ActorID("owner").DebugString(), "owner");
  // An actor prints as its bare name; from the project on, each level puts braces round its own
  // fields and the text of the level above.
  EXPECT_EQ(kProject.DebugString(), "{ActorID:owner project:Project <1>}");
  EXPECT_EQ(seq.DebugString(), "{ProjectID:{ActorID:owner project:Project <1>} test:Seq isCase:false}");
  EXPECT_EQ(TestVersionID(seq, 3).DebugString(),
            "{TestID:{ProjectID:{ActorID:owner project:Project <1>} test:Seq isCase:false} testVersion:3}");
  EXPECT_EQ(ProtocolID(TestVersionID(seq, 3), 4).DebugString(),
            "{TestVersionID:{TestID:{ProjectID:{ActorID:owner project:Project <1>} test:Seq isCase:false} "
            "testVersion:3} Protocol:4}");
}

TEST(NameRules, FirstBrokenRuleDecides) {
  const std::string tooShort = "The name should contain at least four characters.";
  // The message names a single character even when the name holds several forbidden ones, so the
  // expected text shows which rule spoke.
  const auto forbidden = [](char c) {
    return std::string("The given name contains the forbidden character '") + c +
           "'. Please remove or replace this character";
  };
  const std::string control = "The given name contains a control character. Please remove this character.";
  struct Case { std::string name; std::string want; };
  // Rows with two faults fix the order of the rules: "ab/" fails for its length, "a#b/c" for the
  // slash although the hash stands before it, and "a\nb/c" for the slash and not the newline. The
  // literal "a\x01" "bcd" is split because b, c and d are hex digits and would otherwise be read
  // as part of the escape.
  for (const auto& [name, want] : std::vector<Case>{
           {"", tooShort},
           {"abc", tooShort},
           {"ab/", tooShort},          // length first
           {"abcd", ""},
           {"äö", ""},                 // four bytes, two characters
           {"abc ", ""},
           {". .-x", ""},
           {"a#b/c", forbidden('/')},  // rules in their order, not the name's
           {"a#b\\c", forbidden('\\')},
           {"a?b#c", forbidden('?')},
           {"ab#c", forbidden('#')},
           {"a\x01" "bcd", control},
           {"abc\x7f", control},
           {"a\nb/c", forbidden('/')},
       }) {
    // Names the row in a failure message, since all rows share the check below.
    SCOPED_TRACE(name);
    EXPECT_EQ(refusalMessage([&] { CheckNewName(name, NameKind::Project); }), want);
  }
}

TEST(NameRules, RefusalsCarryTitleStatusAndLog) {
  // The whole refusal is compared: status, title, the message for the client and the text for the
  // log.
  EXPECT_EQ(RefusalOf([] { CheckNewName("x", NameKind::Group); }),
            (Refusal{400, "Invalid name", "The name should contain at least four characters.",
                     "The name, sent by the client, was too short."}));
  EXPECT_EQ(RefusalOf([] { CheckNewName("a\\bcd", NameKind::Case); }),
            (Refusal{400, "Invalid name",
                     "The given name contains the forbidden character '\\'. Please remove or replace this character",
                     "The name, sent by the client, contained forbidden char ('\\')."}));
  // "json" is long enough and has no forbidden character, so only the list of reserved words can
  // refuse it.
  EXPECT_EQ(RefusalOf([] { CheckNewName("json", NameKind::Case); }),
            (Refusal{400, "Invalid name", "The given name is reserved. Please choose another name.",
                     "The name, sent by the client, is reserved: \"json\"."}));
  // The length 5 is needed because the name holds a zero byte. Built from the literal alone, the
  // string would end after "ab", which is a valid user name, and there would be no refusal to read
  // the log from.
  EXPECT_EQ(RefusalOf([] { CheckNewName(std::string("ab\0cd", 5), NameKind::User); })->log,
            "The name, sent by the client, contained a control character: \"ab\\x00cd\".");
}

TEST(NameRules, FixedPathWordsAreReservedWhereTheNameStands) {
  struct Case { std::string name; NameKind kind; bool refused; };
  // The outcome depends on the kind as well as the word: "static" is reserved for a group but free
  // for a project, and "info" is refused for a sequence but free for a case.
  for (const auto& [name, kind, refused] : std::vector<Case>{
           {"static", NameKind::Group, true},
           {"explore", NameKind::Group, true},
           {"favicon.ico", NameKind::User, true},
           {"users", NameKind::User, true},
           {"..", NameKind::User, true},
           {"Static", NameKind::Group, false},  // paths match exactly
           {"static", NameKind::Project, false},
           {"json", NameKind::Case, true},
           {"print", NameKind::Case, true},
           {"info", NameKind::Case, false},
           {"info", NameKind::Sequence, true},
           {"save", NameKind::Sequence, true},
           {"json", NameKind::Project, false},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RefusalOf([&] { CheckNewName(name, kind); }).has_value(), refused);
  }
}

TEST(NameRules, UserNamesNeedOneByte) {
  // The minimum of four bytes that projects have does not hold for users, so "a" and "bo" pass.
  for (const char* ok : {"a", "bo", "äö", "x.y"}) EXPECT_FALSE(RefusalOf([&] { CheckNewName(ok, NameKind::User); })) << ok;
  EXPECT_EQ(RefusalOf([] { CheckNewName("", NameKind::User); })->message,
            "The name should contain at least one character.");
  // The character rules still hold for users. A lone "." has no forbidden character and is refused
  // all the same, like ".." in the table above.
  for (const char* bad : {"a/b", "a\\", "?", "#1", "a\tb", "."}) {
    EXPECT_TRUE(RefusalOf([&] { CheckNewName(bad, NameKind::User); })) << bad;
  }
}

// Each kind's longest name passes and one byte more is refused, counted in
// bytes; the length comes before the characters, and labels, SUT versions
// and variants follow the length rule alone.
TEST(NameRules, NamesAreBoundedPerKind) {
  // Builds the expected message from the noun of the kind and its limit, so a row states just
  // these two.
  const auto tooLong = [](std::string_view noun, std::size_t max) {
    return std::string(noun) + " can hold at most " + std::to_string(max) +
           " bytes (a letter beyond ASCII takes two to four). Please choose a shorter name.";
  };
  // 64 of these make 128 bytes, exactly the limit for a project. With an "x" in front there are
  // 129 bytes and the name is refused, though it has only 65 characters.
  const std::string ae = "\xc3\xa4";  // two bytes
  struct Case { NameKind kind; std::string name; std::string want; };
  // Rows in pairs, such as 64 and 65 bytes for a user name, hold a limit from both sides. The 300
  // slashes must be reported as too long and not as forbidden characters.
  for (const auto& [kind, name, want] : std::vector<Case>{
           {NameKind::User, std::string(64, 'u'), ""},
           {NameKind::User, std::string(65, 'u'), tooLong("A user name", 64)},
           {NameKind::Group, std::string(64, 'g'), ""},
           {NameKind::Group, std::string(65, 'g'), tooLong("A group name", 64)},
           {NameKind::Project, std::string(128, 'p'), ""},
           {NameKind::Project, std::string(129, 'p'), tooLong("A project name", 128)},
           {NameKind::Case, std::string(256, 'c'), ""},
           {NameKind::Case, std::string(257, 'c'), tooLong("A test case name", 256)},
           {NameKind::Sequence, std::string(257, 's'), tooLong("A test sequence name", 256)},
           {NameKind::Label, std::string(64, 'l'), ""},
           {NameKind::Label, std::string(65, 'l'), tooLong("A label name", 64)},
           {NameKind::SUTVersion, std::string(65, '1'), tooLong("A SUT version name", 64)},
           {NameKind::Variant, std::string(65, 'v'), tooLong("A variant name", 64)},
           {NameKind::Project, [&] { std::string n; for (int i = 0; i < 64; ++i) n += ae; return n; }(), ""},
           {NameKind::Project, [&] { std::string n = "x"; for (int i = 0; i < 64; ++i) n += ae; return n; }(),
            tooLong("A project name", 128)},
           {NameKind::Case, std::string(300, '/'), tooLong("A test case name", 256)},  // length first
           {NameKind::Label, "a", ""},                                                   // no other rule
           {NameKind::Label, "a/b?", ""},
           {NameKind::SUTVersion, "", ""},
           {NameKind::Variant, "json", ""},
       }) {
    // The names run up to 300 bytes, so the trace shows the first eight and the size.
    SCOPED_TRACE(name.substr(0, 8) + " " + std::to_string(name.size()));
    EXPECT_EQ(refusalMessage([&] { CheckNewName(name, kind); }), want);
  }
  // The log shows the start of a long name and its length.
  EXPECT_EQ(RefusalOf([] { CheckNameLength(std::string(100 << 10, 'n'), NameKind::Label); })->log,
            "The name, sent by the client, was too long: \"" + std::string(80, 'n') + "\"... (102400 bytes).");
}

TEST(Validate, ExistingNamesAreRefusedBeforeTheNameRules) {
  // "abc" is both taken and, with three bytes, too short; the message tells which check ran first.
  const Actors actors({ActorID("abc")});
  const auto r = RefusalOf([&] { ActorID("abc").Validate(actors); });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Refusal{400, "Invalid name", "The given name already exists.",
                         "The name, sent by the client, already exists. ID: abc"}));

  const Projects projects({kProject});
  EXPECT_EQ(RefusalOf([&] { kProject.Validate(projects); })->log,
            "The name, sent by the client, already exists. ID: {ActorID:owner project:Project <1>}");
  // Another project of the same owner is free, and angle brackets are allowed in a name.
  EXPECT_FALSE(RefusalOf([&] { ProjectID(ActorID("owner"), "Project <2>").Validate(projects); }));
}

TEST(Validate, ChecksTheTrimmedName) {
  // Only a case named "Login" exists; the sequence of that name does not.
  const Tests tests({TestID(kProject, "Login", true)});
  EXPECT_EQ(refusalMessage([&] { TestID(kProject, " Login\u00a0", true).Validate(tests); }),
            "The given name already exists.");
  // The checker was asked about the trimmed name, with project and kind unchanged.
  EXPECT_EQ(tests.asked.back(), TestID(kProject, "Login", true));
  // Six bytes as given but two once trimmed, so the length rule must count after trimming.
  EXPECT_EQ(refusalMessage([&] { TestID(kProject, "  ab  ", false).Validate(tests); }),
            "The name should contain at least four characters.");
  // Surrounded by spaces the word would not match the reserved "info"; it is refused because the
  // trimmed name is compared. The next check shows that a case may bear it.
  EXPECT_EQ(refusalMessage([&] { TestID(kProject, " info ", false).Validate(tests); }),
            "The given name is reserved. Please choose another name.");
  EXPECT_FALSE(RefusalOf([&] { TestID(kProject, " info ", true).Validate(tests); }));
  EXPECT_FALSE(RefusalOf([&] { TestID(kProject, "Login", false).Validate(tests); }));  // a sequence of that name is free
}

TEST(Validate, CheckerFailurePassesUnchanged) {
  // The checker knows no ids and throws on each question. The empty name below would also break
  // the length rule, so a refusal in place of the failure would show that the rules ran first or
  // that the exception was swallowed.
  const Actors actors({}, true);
  try {
    ActorID("").Validate(actors);
    ADD_FAILURE() << "no failure";
  } catch (const web::errors::HandlerError&) {
    // Caught ahead of the general handler so that a refusal is reported as one, even if its type
    // is a runtime_error as well.
    ADD_FAILURE() << "a refusal hid the store failure";
  } catch (const std::runtime_error& e) {
    // The text must be the fake's own, so an exception that was replaced on the way fails here.
    EXPECT_STREQ(e.what(), "store down");
  }
}

TEST(Validate, VersionAndProtocolNumbersMustBePositive) {
  const Versions versions({kVersion});
  // Only the TestID part of kVersion is taken over, and the version 2 is replaced by 0.
  const TestVersionID zero(kVersion, 0);
  EXPECT_EQ(RefusalOf([&] { zero.Validate(versions); }),
            (Refusal{400, "Invalid VersionNr", "The given VersionNr is null or negative, but shouldn't.",
                     "The VersionNr, send by the client, is null or negative, but shouldn't.."}));
  // A number below 1 is refused before the store is asked.
  EXPECT_TRUE(versions.asked.empty());
  // Version 2 is in the fake store. The message speaks of a name because all kinds of identifier
  // share it.
  EXPECT_EQ(refusalMessage([&] { kVersion.Validate(versions); }), "The given name already exists.");
  EXPECT_FALSE(RefusalOf([&] { TestVersionID(kVersion, 3).Validate(versions); }));

  const Protocols protocols;
  // Zero and negative numbers draw the same refusal; here -1 stands for the negative side.
  EXPECT_EQ(RefusalOf([&] { ProtocolID(kVersion, -1).Validate(protocols); }),
            (Refusal{400, "Invalid ProtocolNr", "The given ProtocolNr is null or negative, but shouldn't.",
                     "The ProtocolNr, send by the client, is null or negative, but shouldn't.."}));
  EXPECT_FALSE(RefusalOf([&] { ProtocolID(zero, 1).Validate(protocols); }));  // the version is not checked
}

TEST(IdentifierJSON, WrittenAsObjectsOfTexts) {
  // The number and the truth value are written as texts, "2" and "true", not as a JSON number and
  // boolean.
  EXPECT_EQ(jsonform::Write(kVersion),
            R"({"Owner":"owner","Project":"Project \u003c1\u003e","Test":"Login \u0026 out","TestVersion":"2","isCase":"true"})");
  // "Protocol" stands between "Project" and "Test", as the keys keep their byte order.
  EXPECT_EQ(jsonform::Write(ProtocolID(TestVersionID(TestID(kProject, "S", false), 1), 12)),
            R"({"Owner":"owner","Project":"Project \u003c1\u003e","Protocol":"12","Test":"S","TestVersion":"1","isCase":"false"})");
  // Project and test ids inside records carry only their owner.
  EXPECT_EQ(jsonform::Write(kProject), R"({"ActorID":"owner"})");
  // The project, the test name and the kind are all dropped, so this form cannot give back the
  // same id.
  EXPECT_EQ(jsonform::Write(TestID(kProject, "T", true)), R"({"ActorID":"owner"})");
  EXPECT_EQ(jsonform::Write(ActorID("a\"b")), R"("a\"b")");
}

TEST(IdentifierJSON, ReadBack) {
  EXPECT_EQ(jsonform::Read<TestVersionID>(jsonform::Write(kVersion)), kVersion);
  const ProtocolID p(kVersion, 12);
  EXPECT_EQ(jsonform::Read<ProtocolID>(jsonform::Write(p)), p);
  // The key is matched without regard to letter case, and the project stays empty even though the
  // document has a member of that name.
  EXPECT_EQ(jsonform::Read<ProjectID>(R"({"actorid":"o","project":"ignored"})"), ProjectID(ActorID("o"), ""));
  EXPECT_EQ(jsonform::Read<TestID>(R"({"ActorID":"o"})"), TestID(ProjectID(ActorID("o"), ""), "", false));

  struct Case { std::string doc; TestVersionID want; };
  // Reading is lenient about form: "T", "0" and "1" are truth values, a plus sign is allowed and
  // "007" is the decimal 7. Missing names and a null one become empty texts, and the spaces in " o
  // " are kept. The version -1 is read without complaint, since the range is a matter for
  // Validate.
  for (const auto& [doc, want] : std::vector<Case>{
           {R"({"isCase":"T","TestVersion":"+4","Extra":"x"})", TestVersionID(TestID(ProjectID(ActorID(""), ""), "", true), 4)},
           {R"({"Owner":" o ","isCase":"0","TestVersion":"-1"})", TestVersionID(TestID(ProjectID(ActorID(" o "), ""), "", false), -1)},
           {R"({"isCase":"1","TestVersion":"007","Test":null})", TestVersionID(TestID(ProjectID(ActorID(""), ""), "", true), 7)},
       }) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(jsonform::Read<TestVersionID>(doc), want);
  }
}

TEST(IdentifierJSON, ReadRefusesWhatIsNoIdentifier) {
  struct Case { std::string doc; std::string want; };
  // A value of the wrong JSON type fails while the texts are collected, even under the unknown key
  // "Other". A missing member fails later, as an empty text that does not parse. A null document
  // counts as one without members, so the complaint is about "isCase", which is parsed first.
  for (const auto& [doc, want] : std::vector<Case>{
           {R"({"isCase":"true","TestVersion":2})", "expected a string, found a number 2"},
           {R"({"TestVersion":"2"})", "\"isCase\" is no truth value: \"\""},
           {R"({"isCase":"yes","TestVersion":"2"})", "\"isCase\" is no truth value: \"yes\""},
           {R"({"isCase":true,"TestVersion":"2"})", "expected a string, found a boolean"},
           {R"({"isCase":"true","TestVersion":"2","Other":{}})", "expected a string, found an object"},
           {R"({"isCase":"true","TestVersion":"2.0"})", "\"TestVersion\" is no integer: \"2.0\""},
           {R"({"isCase":"true","TestVersion":"+-2"})", "\"TestVersion\" is no integer"},
           {R"({"isCase":"true","TestVersion":"99999999999"})", "\"TestVersion\" is no integer"},
           {R"({"isCase":"true"})", "\"TestVersion\" is no integer: \"\""},
           {R"(null)", "\"isCase\" is no truth value"},
           {R"("owner")", "expected an object, found a string"},
       }) {
    SCOPED_TRACE(doc);
    // Only a part of the message is compared, so words around it may change without breaking the
    // rows.
    EXPECT_THAT(jsonform::ReadFailure<TestVersionID>(doc), testing::HasSubstr(want));
  }
  // The same document is a complete version id; as a protocol id it fails because "Protocol" is
  // missing.
  EXPECT_THROW((void)jsonform::Read<ProtocolID>(R"({"isCase":"true","TestVersion":"2"})"), jsonform::Error);
  // The owner has to be a text, so the number 5 is refused and not converted.
  EXPECT_THROW((void)jsonform::Read<ProjectID>(R"({"ActorID":5})"), jsonform::Error);
}

}  // namespace
}  // namespace vrn::domain::id
