/*
 * Tests the settings set from registration to loading. The first tests register single settings
 * and read them back through Settings(). The Using tests bind a whole record, Everything, and then
 * write to it through the set. The last ones run sources: Recorder logs the order of calls, and
 * the final test puts a real flag set and INI file together to check which value wins.
 */
#include "varik/varik.h"

#include "platform/testutil/testutil.h"
#include "varik/sources/flag/source.h"
#include "varik/sources/ini/ini.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vrn::varik {
namespace {

using platform::abort::Abort;

// The abort text of the call, or "" when it does not abort.
std::string abortOf(const std::function<void()>& f) {
  // The helper answers "no abort" for a call that returned normally; the empty string stands for
  // that here.
  const std::string m = platform::testutil::AbortMessageOf(f);
  return m == "no abort" ? "" : m;
}

// Runs once with a named set and once with an unnamed one, whose message has no prefix.
TEST(Varik, RegisteringANameTwicePrintsAndAbortsBeforeChangingTheSet) {
  for (const auto& [setName, want] : std::vector<std::pair<std::string, std::string>>{
           {"main", "main setting redefined: port"},
           {"", "setting redefined: port"},
       }) {
    SCOPED_TRACE(setName);
    std::ostringstream out;
    Varik set(setName, {}, out);
    long first = 0;
    long second = 0;
    set.IntVar(first, "port", 8080, "first");
    EXPECT_EQ(abortOf([&] { set.IntVar(second, "port", 9000, "second"); }), want);
    // Comparing the whole output shows that the line was printed exactly once and that the first
    // registration printed nothing.
    EXPECT_EQ(out.str(), want + "\n");
    // The usage and default of the first registration must survive the refused second one.
    EXPECT_EQ(set.Settings().at("port").Usage, "first");
    EXPECT_EQ(set.Settings().at("port").DefValue, "8080");
  }
}

TEST(Varik, NewVariablesAreSharedByTheCallerAndTheSet) {
  Varik set = New("");
  const auto port = set.Int("port", 8080, "");
  EXPECT_EQ(*port, 8080);
  // Settings() gives a const map, but each Value is a shared pointer to a non-const object, so a
  // source can write through it.
  set.Settings().at("port").Value->Set("9000");
  EXPECT_EQ(*port, 9000);
  EXPECT_EQ(set.Settings().at("port").DefValue, "8080");
}

// Its own text kind, to show that fields which are values bind as they are.
class Level final : public Value {
 public:
  // Any text but "high" means low, so this kind never rejects.
  void Set(const std::string& text) override { level = text == "high" ? 2 : 1; }
  std::string String() const override { return level == 2 ? "high" : "low"; }
  int level = 2;
};

// Holds a field for each kind that Fields::Field knows, then four of types it passes over: Tiny,
// Small, Single and List. The known fields start at values other than their type's zero, so a
// default that shows up in the set must come from the record.
struct Everything {
  std::string Text = "text";
  long Native = -1;
  // Where std::int64_t is the same type as long, Field takes its long branch for both; the outcome
  // is the same.
  std::int64_t Wide = -2;
  unsigned long NativeUnsigned = 3;
  std::uint64_t WideUnsigned = 4;
  bool Truth = true;
  double Real = 1.5;
  // 90,000,000,000 nanoseconds are 90 seconds, printed as 1m30s.
  Duration Wait = Duration(90'000'000'000);
  Level Custom;
  std::int8_t Tiny = 1;
  std::int16_t Small = 2;
  float Single = 1.0F;
  std::vector<std::string> List;

  // Not const, because Field takes references through which the set later writes. The skipped
  // fields are named as well, to show that naming them registers nothing.
  void Describe(Fields& f) {
    f.Field("text", Text, "a text");
    f.Field("native", Native);
    f.Field("wide", Wide);
    f.Field("native-unsigned", NativeUnsigned);
    f.Field("wide-unsigned", WideUnsigned);
    f.Field("Truth", Truth);
    f.Field("real", Real);
    f.Field("wait", Wait);
    f.Field("custom", Custom);
    f.Field("tiny", Tiny);
    f.Field("small", Small);
    f.Field("single", Single);
    f.Field("list", List);
  }
};

TEST(Using, BindsEveryFieldOfAKnownKindWithItsValueAsDefault) {
  // Declared before the set, whose values point into the record without owning it.
  Everything record;
  Varik set = New("");
  set.Using(&record);

  std::map<std::string, std::string> defaults;
  for (const auto& [name, s] : set.Settings()) defaults[name] = s.DefValue;
  // Comparing the whole map also proves that tiny, small, single and list are absent.
  EXPECT_EQ(defaults, (std::map<std::string, std::string>{
                          {"text", "text"},
                          {"native", "-1"},
                          {"wide", "-2"},
                          {"native-unsigned", "3"},
                          {"wide-unsigned", "4"},
                          {"Truth", "true"},
                          {"real", "1.5"},
                          {"wait", "1m30s"},
                          {"custom", "high"},
                      }));
  EXPECT_EQ(set.Settings().at("text").Usage, "a text");
  EXPECT_EQ(set.Settings().at("native").Usage, "");

  // Writes through the set and then looks at the record, which shows that the values are bound to
  // the fields and not to copies. The integer texts use prefixes: "0x10" gives 16 and "-010" gives
  // -8.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"text", "new"},
                                                                                   {"native", "0x10"},
                                                                                   {"wide", "-010"},
                                                                                   {"native-unsigned", "5"},
                                                                                   {"wide-unsigned", "6"},
                                                                                   {"Truth", "F"},
                                                                                   {"real", "2.25"},
                                                                                   {"wait", "250ms"},
                                                                                   {"custom", "low"}}) {
    set.Settings().at(name).Value->Set(text);
  }
  EXPECT_EQ(record.Text, "new");
  EXPECT_EQ(record.Native, 16);
  EXPECT_EQ(record.Wide, -8);
  EXPECT_EQ(record.NativeUnsigned, 5U);
  EXPECT_EQ(record.WideUnsigned, 6U);
  EXPECT_FALSE(record.Truth);
  EXPECT_EQ(record.Real, 2.25);
  EXPECT_EQ(record.Wait, Duration(250'000'000));
  EXPECT_EQ(record.Custom.level, 1);
}

// Every call here compiles, and the refusal comes at run time with one common message. A record
// value is no pointer, a const record fails BindableRecord, and long is not a class. The null
// pointer has an acceptable type and is caught only by the check inside Using.
TEST(Using, AbortsForAnythingButAPointerToARecord) {
  Everything record;
  const Everything constant;
  Everything* none = nullptr;
  long number = 0;
  const std::string want(kUsingNeedsPointer);
  Varik set = New("");
  EXPECT_EQ(abortOf([&] { set.Using(record); }), want) << "a record value";
  EXPECT_EQ(abortOf([&] { set.Using(&constant); }), want) << "a record that cannot be written";
  EXPECT_EQ(abortOf([&] { set.Using(none); }), want) << "no record";
  EXPECT_EQ(abortOf([&] { set.Using(&number); }), want) << "no record type";
  // None of the refused calls may leave a setting behind.
  EXPECT_TRUE(set.Settings().empty());
}

// Records what the set asks of it.
class Recorder final : public Source {
 public:
  Recorder(std::string name, std::vector<std::string>& calls, bool failInit = false)
      : name_(std::move(name)), calls_(calls), failInit_(failInit) {}
  void Init(const SettingMap&) override {
    // Logged before the throw, so a failing call still appears in the list.
    calls_.push_back("Init " + name_);
    if (failInit_) throw Error("cannot init " + name_);
  }
  void Load(const SettingMap&) override { calls_.push_back("Load " + name_); }

 private:
  std::string name_;
  // A reference to the test's own vector, so several recorders write to one list in the order they
  // are called. The vector must outlive them.
  std::vector<std::string>& calls_;
  bool failInit_;
};

TEST(Varik, RunsTheSourcesFromTheLastToTheFirst) {
  std::vector<std::string> calls;
  Varik set = New("", {std::make_shared<Recorder>("first", calls), std::make_shared<Recorder>("second", calls)});
  set.Init();
  set.Load();
  // Init reaches both sources before any Load, and each pass starts with the source listed last.
  EXPECT_EQ(calls, (std::vector<std::string>{"Init second", "Init first", "Load second", "Load first"}));
}

TEST(Varik, StopsAtTheFirstFailingSource) {
  std::vector<std::string> calls;
  // The failing source is listed last and so runs first; "Init first" must then be missing from
  // the calls.
  Varik set = New("", {std::make_shared<Recorder>("first", calls), std::make_shared<Recorder>("second", calls, true)});
  try {
    set.Init();
    // Without this the test would pass over an Init that returned normally.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot init second");
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"Init second"}));
}

TEST(Varik, TheCommandLineWinsOverTheIniFileWhichWinsOverDefaults) {
  namespace flag = sources::flag;
  struct Case {
    std::string ini;
    std::vector<std::string> args;
    long port;
    std::string host;
  };
  // The cases add one layer at a time. The last shows that precedence is decided for each setting
  // by itself: port comes from the command line while host, absent there, keeps the INI value.
  // Both spellings, "-port 9001" and "-port=9001", are covered.
  for (const auto& c : std::vector<Case>{
           {"", {}, 8080, "default"},
           {"port = 9000\n", {}, 9000, "default"},
           {"port = 9000\n", {"-port", "9001"}, 9001, "default"},
           {"port = 9000\nhost = ini\n", {"-port=9001"}, 9001, "ini"},
       }) {
    SCOPED_TRACE(c.ini);
    platform::testutil::TempDir dir;
    // Starts at 0, so the 8080 of the first case must have been written by IntVar.
    long port = 0;
    std::string host;
    flag::FlagSet options("test", flag::ErrorHandling::ContinueOnError);
    // The flag source stands first and therefore loads last, which is what lets it override the
    // file.
    Varik set = New("main", {flag::FromFlagSet(options, [&] { return c.args; }),
                             sources::ini::FromFile(dir.Write("config.ini", c.ini).string())});
    // Registration comes before Init, so both sources see both settings.
    set.IntVar(port, "port", 8080, "").StringVar(host, "host", "default", "");
    set.Init();
    set.Load();
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(host, c.host);
  }
}

}  // namespace
}  // namespace vrn::varik
