// Values built from C++ data: records read through their field tables by
// reference or shared pointer, JSON writers, and the plain conversions.

#include "platform/tmpl/value.h"

#include <gtest/gtest.h>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

struct Account {
  std::string Name;
  bool IsAdmin = false;
  std::vector<std::string> Labels;
  // Overwrites its text when destroyed, so that reading it afterwards shows.
  ~Account() { Name.assign(Name.size(), '#'); }
};

struct Version {
  int Number;
};

}  // namespace

template <>
const RecordType& RecordTypeOf<Account>() {
  static const RecordType type = RecordType::Of<Account>("Account")
                                     .Field("Name", [](const Account& a) { return Value::Ref(a.Name); })
                                     .Field("IsAdmin", [](const Account& a) { return Value(a.IsAdmin); })
                                     .Field("Labels", [](const Account& a) { return Value(a.Labels); });
  return type;
}

template <>
const RecordType& RecordTypeOf<Version>() {
  static const RecordType type =
      RecordType::Of<Version>("Version")
          .Field("Number", [](const Version& v) { return Value(v.Number); })
          .JSON([](const Version& v, std::string& out) { out += "{\"v\":" + std::to_string(v.Number) + "}"; });
  return type;
}

namespace {

using test::Render;

TEST(Value, RecordsAreReadByReferenceThroughTheirFieldTable) {
  Account ann{"Ann & Co", true, {"x", "y"}};
  const Value v = Value::Record(ann);
  EXPECT_EQ(Render("{{.Name}} {{.IsAdmin}} {{len .Labels}} {{index .Labels 1}}", v), "Ann &amp; Co true 2 y");
  ann.Name = "Changed";  // no copy was taken
  EXPECT_EQ(Render("{{.Name}}", v), "Changed");
  EXPECT_EQ(v.As<Account>(), &ann);
  EXPECT_EQ(v.As<Version>(), nullptr);
  EXPECT_EQ(Render("{{.}}", v), "{Changed true [x y]}");
}

TEST(Value, ARecordInScriptIsItsJSON) {
  const Account ann{"Ann</script>", false, {}};
  const Version ver{3};
  const Value data(Map{{"A", Value::Record(ann)}, {"V", Value::Record(ver)}, {"Vs", Value(List{Value::Record(ver)})}});
  EXPECT_EQ(Render("<script>f({{.A}}, {{.V}}, {{.Vs}})</script>", data),
            "<script>f({\"Name\":\"Ann\\u003c/script\\u003e\",\"IsAdmin\":false,\"Labels\":[]}, {\"v\":3}, [{\"v\":3}])</script>");
}

TEST(Value, ASharedRecordOutlivesTheCallThatMadeIt) {
  const FuncMap funcs{{"make", [](Args) { return Value(std::make_shared<const Account>(Account{"made by make", false, {}})); }}};
  EXPECT_EQ(Render("{{$n := (make).Name}}{{$n}}|{{with make}}{{.Name}}{{end}}", Value(), funcs), "made by make|made by make");
}

TEST(Value, NullRecordsAndIdentity) {
  const Account ann{"Ann", false, {}};
  const Value data(Map{{"User", Value::Record<Account>(nullptr)},
                       {"A", Value::Record(ann)},
                       {"B", Value::Record(ann)},
                       {"Shared", Value(std::shared_ptr<const Account>())}});
  EXPECT_EQ(Render("{{if .User}}in{{else}}out{{end}} {{eq .User nil}} {{eq .A .B}} {{if .Shared}}x{{end}}", data),
            "out true true ");
  EXPECT_EQ(Render("{{.User.Name}}", data),
            "error: template: page.tmpl:1:3: executing \"page.tmpl\" at <.User.Name>: nil pointer evaluating Account.Name");
}

TEST(Value, ConversionsFromCpp) {
  const Value data(Map{
      {"Strings", Value(std::vector<std::string>{"a", "b"})},
      {"Counts", Value(std::map<std::string, int>{{"z", 26}, {"a", 1}})},
      {"Big", Value(int64_t{9007199254740993})},
      {"Small", Value(static_cast<unsigned short>(7))},
      {"Text", Value(std::string_view("view"))},
      {"Borrowed", Value::Ref("static")},
      {"Markup", Value::RefHTML("<i>i</i>")},
      {"When", Value(timeutil::Time::FromCivil(2018, 3, 1, 14, 30, 0, 0, 7200))},
      {"Shared", Value(std::make_shared<List>(List{Value(1)}))},
  });
  EXPECT_EQ(Render("{{.Strings}} {{.Counts}} {{.Big}} {{.Small}} {{.Text}} {{.Borrowed}} {{.Markup}} {{.When}} {{.Shared}}", data),
            "[a b] map[a:1 z:26] 9007199254740993 7 view static <i>i</i> 2018-03-01T14:30:00&#43;02:00 [1]");
}

}  // namespace
}  // namespace vrn::platform::tmpl

namespace vrn::platform::tmpl {
namespace {

// Names are compared a word at a time: keys of every length that differ in
// one byte only, wherever it is, are told apart.
TEST(Values, KeysThatDifferInOneByteAreToldApart) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string key(length, 'K'), other = key;
      other[at] = 'L';
      const Map m{{key, Value("key")}, {other, Value("other")}};
      SCOPED_TRACE(key + " " + other);
      const std::string text = "{{with .M}}{{." + key + "}} {{." + other + "}}{{end}}";
      EXPECT_EQ(test::Render(text, Value(Map{{"M", Value(m)}})), "key other");
    }
  }
}

}  // namespace
}  // namespace vrn::platform::tmpl
