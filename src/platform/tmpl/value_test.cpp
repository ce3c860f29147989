// Values built from C++ data: records read through their field tables by
// reference or shared pointer, JSON writers, and the plain conversions.

#include "platform/tmpl/value.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Stands outside the unnamed namespace, because a template may be specialised only in a namespace
// that encloses it.
template <>
const RecordType& RecordTypeOf<Account>() {
  // As<T> compares the addresses of these tables, so there must be one per type, which the static
  // gives. Name is borrowed from the record, while Labels is converted into a new list at each
  // read.
  static const RecordType type = RecordType::Of<Account>("Account")
                                     .Field("Name", [](const Account& a) { return Value::Ref(a.Name); })
                                     .Field("IsAdmin", [](const Account& a) { return Value(a.IsAdmin); })
                                     .Field("Labels", [](const Account& a) { return Value(a.Labels); });
  return type;
}

template <>
const RecordType& RecordTypeOf<Version>() {
  // The writer takes the place of the field-by-field object in scripts: Number 3 becomes {"v":3}.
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
  // The record carries the address of Account's table, which is not that of Version's, so As gives
  // null instead of a wrong cast.
  EXPECT_EQ(v.As<Version>(), nullptr);
  // A whole record prints its fields in table order, without their names.
  EXPECT_EQ(Render("{{.}}", v), "{Changed true [x y]}");
}

TEST(Value, ARecordInScriptIsItsJSON) {
  const Account ann{"Ann</script>", false, {}};
  const Version ver{3};
  // Account has no writer and is written field by field; Version has one, which must be used for a
  // record inside a list too.
  const Value data(Map{{"A", Value::Record(ann)}, {"V", Value::Record(ver)}, {"Vs", Value(List{Value::Record(ver)})}});
  EXPECT_EQ(Render("<script>f({{.A}}, {{.V}}, {{.Vs}})</script>", data),
            "<script>f({\"Name\":\"Ann\\u003c/script\\u003e\",\"IsAdmin\":false,\"Labels\":[]}, {\"v\":3}, [{\"v\":3}])</script>");
}

// A list of records read where they lie answers every use of a list as the
// list made of the same records does.
TEST(Value, ARecordListReadInPlaceIsTheListOfItsRecords) {
  const std::vector<Version> versions{{3}, {2}, {1}};
  // An empty record list still has a stride other than 0, so its length comes from count_ and
  // list_ is not touched.
  const std::vector<Version> none;
  List made;
  // Both lists refer to the same Version objects, so a difference in output can come only from how
  // the list is read.
  for (const Version& v : versions) made.push_back(Value::Record(v));
  const Value inPlace(Map{{"L", Value::Records(versions)}, {"E", Value::Records(none)}});
  const Value asList(Map{{"L", Value(made)}, {"E", Value(List{})}});
  for (const std::string text : {
           "{{range .L}}{{.Number}};{{end}}",
           "{{range $i, $v := .L}}{{$i}}={{$v.Number}} {{end}}",
           "{{range .L}}{{if eq .Number 2}}{{break}}{{end}}{{.Number}}{{end}}",
           "{{range .E}}x{{else}}empty{{end}}",
           "{{len .L}} {{len .E}} {{(index .L 1).Number}} {{index .L 2}}",
           "{{if .L}}some{{end}}{{if .E}}any{{else}}none{{end}} {{and .E 1}} {{or .E 2}} {{not .L}}",
           "{{range slice .L 1}}{{.Number}}{{end}} {{len (slice .L 1 2)}} {{slice .E 0}}",
           "{{.L}} {{.E}} {{printf \"%v\" .L}}",
           "<script>var l = {{.L}}, e = {{.E}};</script>",
           "<a title=\"{{.L}}\">{{index .L 5}}</a>",
       }) {
    SCOPED_TRACE(text);
    // Failures are compared too: index 5 is past the end of three records, and both lists must
    // then give the same text.
    EXPECT_EQ(Render(text, inPlace), Render(text, asList));
  }
  // Fixes the real output once, since the comparisons above would also hold if both lists went
  // wrong alike.
  EXPECT_EQ(Render("{{range .L}}{{.Number}}{{end}}", inPlace), "321");
}

TEST(Value, ASharedRecordOutlivesTheCallThatMadeIt) {
  // The returned Value is the sole owner of the record. The Name getter gives a view without an
  // owner, so the text lasts only if the engine passes the record's owner on to it (KeepingAlive).
  const FuncMap funcs{{"make", [](Args) { return Value(std::make_shared<const Account>(Account{"made by make", false, {}})); }}};
  // First the field alone outlives the call in a variable, then the record is held by `with`; a
  // record destroyed too early would not give its name.
  EXPECT_EQ(Render("{{$n := (make).Name}}{{$n}}|{{with make}}{{.Name}}{{end}}", Value(), funcs), "made by make|made by make");
}

TEST(Value, NullRecordsAndIdentity) {
  const Account ann{"Ann", false, {}};
  // User is null through a raw pointer and Shared through an empty shared pointer; both are
  // records of Account that count as false. A and B are two values that point at one object.
  const Value data(Map{{"User", Value::Record<Account>(nullptr)},
                       {"A", Value::Record(ann)},
                       {"B", Value::Record(ann)},
                       {"Shared", Value(std::shared_ptr<const Account>())}});
  EXPECT_EQ(Render("{{if .User}}in{{else}}out{{end}} {{eq .User nil}} {{eq .A .B}} {{if .Shared}}x{{end}}", data),
            "out true true ");
  // The null record still knows its type, which is how the message can say Account.Name.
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
  // Counts comes out by key, a before z. Big is 2^53 + 1, which a double cannot hold, so it shows
  // that integers stay integers. The offset of 7200 seconds prints as +02:00, its plus sign
  // escaped for HTML.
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
  // Tries each position in each length, 210 pairs in all: length 3 with at = 1 compares KKK with
  // KLK. A map of two entries is scanned, so every lookup goes through SameName.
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

// A map keeps its keys in byte order whatever order they came in, keeps the
// first of equal keys (as std::map does), and finds every key in small maps
// (scanned) and large ones (searched).
TEST(Values, MapsKeepTheirKeysInOrder) {
  // 16 is the largest size that find scans and 17 the smallest that it searches.
  for (const std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{17}, std::size_t{40}}) {
    SCOPED_TRACE(size);
    std::vector<std::string> keys;
    // 7 shares no factor with any of the sizes, so each number below size comes up once: size 5
    // gives k0 k2 k4 k1 k3. The emplace calls below count on keys without repeats.
    for (std::size_t i = 0; i < size; ++i) keys.push_back("k" + std::to_string(i * 7 % size));  // k0 k7 k14 ...
    Map m;
    for (const std::string& k : keys) EXPECT_TRUE(m.emplace(k, k).second);
    // The refused emplace must also leave the old value in place, which the loop over the keys
    // checks with at.
    EXPECT_FALSE(m.emplace(keys[0], "again").second);
    ASSERT_EQ(m.size(), size);
    // Byte order is not number order: k10 comes before k2.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> order;
    for (const auto& [k, v] : m) order.push_back(k);
    EXPECT_EQ(order, sorted);
    for (const std::string& k : keys) {
      ASSERT_TRUE(m.contains(k)) << k;
      EXPECT_EQ(m.at(k).AsString(), k);
    }
    // The absent keys fall before all entries, just after k0 and behind the last one, where the
    // search ends at end(); l0 is as long as k0, so comparing lengths does not settle it.
    for (const std::string& missing : std::vector<std::string>{"", "k", "k00", "l0", "\xff"})
      EXPECT_FALSE(m.contains(missing)) << missing;
    EXPECT_THROW(static_cast<void>(m.at("nope")), std::out_of_range);
  }
  // Capital B (0x42) sorts before a (0x61), and the byte 0xc3 after both, as bytes compare
  // unsigned. The second b is dropped, so b stays 1.
  Map m{{"b", Value(1)}, {"a", Value(2)}, {"b", Value(3)}, {"\xc3\xa4", Value(4)}, {"B", Value(5)}};
  EXPECT_EQ(test::Render("{{range $k, $v := .}}{{$k}}={{$v}} {{end}}", Value(m)), "B=5 a=2 b=1 \xc3\xa4=4 ");
  m.insert_or_assign("a", Value(6));
  // operator[] first adds c with a null value, then the assignment fills it. Replacing a added no
  // entry, so the length goes from 4 to 5.
  m["c"] = Value(7);
  EXPECT_EQ(test::Render("{{.a}} {{.c}} {{len .}}", Value(m)), "6 7 5");
}

}  // namespace
}  // namespace vrn::platform::tmpl
