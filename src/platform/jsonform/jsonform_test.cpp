/*
 * Writes, indents and reads back records, and checks the exact text, the values and the error
 * messages. Outer mixes numbers, a flag, an enum, a time, lists, maps and optionals, and sample()
 * fills it. The writing, indenting and round trip tests share that value, so a change to it or to
 * Outer's fields must be carried into the expected texts. Tag brings the functions of a type with
 * its own form, and Twins two fields that differ only in letter case.
 */
#include "platform/jsonform/jsonform.h"
#include "platform/jsonform/jsonform_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrn::platform::jsonform {
namespace {

using timeutil::Time;

// The fixed underlying type sets the range a read accepts, which is why the refusal for Paint
// names the limits of int.
enum Colour : int { Red = 1, Blue = 4 };

// A text-like type with a form of its own, also used as a map key. Its map
// order is the reverse of its key text, so written maps must be sorted anew.
struct Tag {
  std::string text;
  bool operator==(const Tag&) const = default;
  friend bool operator<(const Tag& a, const Tag& b) { return a.text > b.text; }
};
// Values carry a "#" that keys do not, so a mix-up of the two forms shows: sample() writes Tags as
// {"x":"#2","y":"#1"}.
void WriteJSON(Writer& w, const Tag& t) { w.String("#" + t.text); }
void ReadJSON(const Node& n, Tag& t) {
  // Throws by itself for a value that is no string, so the check below deals with texts alone.
  const std::string& s = n.String();
  if (s.empty() || s[0] != '#') n.Fail("expected a tag");
  t.text = s.substr(1);
}
std::string JSONKey(const Tag& t) { return t.text; }
void ReadJSONKey(std::string_view s, Tag& t) { t.text = std::string(s); }

struct Inner {
  std::string Name;
  int Count = 0;
  bool operator==(const Inner&) const = default;
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Count", s.Count);
  }
};

// A new field belongs in three places: the member, operator== and Fields. The round trip tests
// notice a lost value only if operator== compares it.
struct Outer {
  std::string Zeta;
  int64_t Id = 0;
  bool Flag = false;
  Colour Paint = Red;
  Time When;
  std::vector<Inner> Items;
  std::map<std::string, int> Scores;
  std::map<Tag, Tag> Tags;
  std::optional<Inner> Maybe;
  // Tells an absent list (null) from a present one without elements ([]), as long as the writer is
  // not asked for null lists.
  std::optional<std::vector<int>> MaybeList;
  // An eight-bit integer must be written as a number, not as a character; its range is 0 to 255.
  uint8_t Small = 0;
  bool operator==(const Outer& o) const {
    // The offset is compared besides the time, so a round trip must also keep the +01:00 of the
    // sample.
    return Zeta == o.Zeta && Id == o.Id && Flag == o.Flag && Paint == o.Paint && When == o.When &&
           When.Offset() == o.When.Offset() && Items == o.Items && Scores == o.Scores && Tags == o.Tags &&
           Maybe == o.Maybe && MaybeList == o.MaybeList && Small == o.Small;
  }
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Zeta", s.Zeta);
    v("Id", s.Id);
    v("Flag", s.Flag);
    v("Paint", s.Paint);
    v("When", s.When);
    v("Items", s.Items);
    v("Scores", s.Scores);
    v("Tags", s.Tags);
    v("Maybe", s.Maybe);
    v("MaybeList", s.MaybeList);
    v("Small", s.Small);
  }
};

// Both names fold to the same text, so only the exact pass of a read can tell them apart.
struct Twins {
  int Key = 0;
  int KEY = 0;
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Key", s.Key);
    v("KEY", s.KEY);
  }
};

Outer sample() {
  Outer o;
  o.Zeta = "z";
  // One beyond 2^53 in size, which a double cannot hold: a detour through floating point would
  // change the last digit.
  o.Id = -9007199254740993;
  o.Flag = true;
  o.Paint = Blue;
  // Half a second in nanoseconds and an offset of 3600 seconds, written as 10:00:01.5+01:00.
  o.When = Time::FromCivil(2024, 2, 29, 10, 0, 1, 500000000, 3600);
  o.Items = {{"a", 1}, {"b", -2}};
  // By bytes the order is B (42), a (61), b (62), ä (c3 a4) in hexadecimal: capitals before small
  // letters, and ä last.
  o.Scores = {{"b", 2}, {"B", 1}, {"a", 3}, {"\xc3\xa4", 4}};
  // The reversed operator< makes the map hold y before x, yet x must be written first.
  o.Tags = {{{"y"}, {"1"}}, {{"x"}, {"2"}}};
  o.Maybe = Inner{"m", 0};
  o.MaybeList = std::vector<int>{};
  o.Small = 255;
  return o;
}

TEST(Write, FieldsInOrderMapsSortedByKeyBytes) {
  EXPECT_EQ(Write(sample()),
            R"({"Zeta":"z","Id":-9007199254740993,"Flag":true,"Paint":4,)"
            R"("When":"2024-02-29T10:00:01.5+01:00",)"
            R"("Items":[{"Name":"a","Count":1},{"Name":"b","Count":-2}],)"
            R"("Scores":{"B":1,"a":3,"b":2,"ä":4},"Tags":{"x":"#2","y":"#1"},)"
            R"("Maybe":{"Name":"m","Count":0},"MaybeList":[],"Small":255})");
}

TEST(Write, EmptyContainersAndAbsentValues) {
  // Paint starts at Red and is therefore written as 1, not 0, and the zero time lies in year 1.
  EXPECT_EQ(Write(Outer{}),
            R"({"Zeta":"","Id":0,"Flag":false,"Paint":1,"When":"0001-01-01T00:00:00Z",)"
            R"("Items":[],"Scores":{},"Tags":{},"Maybe":null,"MaybeList":null,"Small":0})");
}

TEST(Write, EmptyListsAsNullOnlyWhenAsked) {
  Outer o = sample();
  o.Items.clear();
  o.Maybe.reset();
  // MaybeList holds an empty list here and still becomes null, because an optional passes its
  // value on to the same list rule. Scores and Tags are maps, which the setting does not touch.
  EXPECT_EQ(Write(o, EmptyList::Null),
            R"({"Zeta":"z","Id":-9007199254740993,"Flag":true,"Paint":4,)"
            R"("When":"2024-02-29T10:00:01.5+01:00","Items":null,)"
            R"("Scores":{"B":1,"a":3,"b":2,"ä":4},"Tags":{"x":"#2","y":"#1"},)"
            R"("Maybe":null,"MaybeList":null,"Small":255})");
  o.Items = {Inner{"a", 1}};
  EXPECT_NE(Write(o, EmptyList::Null).find(R"("Items":[{"Name":"a","Count":1}])"), std::string::npos);
}

TEST(Write, EscapesTextsForPages) {
  struct Case { std::string in, want; };
  // The text with the zero byte is given its length, as it would otherwise end at once. In the row
  // of invalid bytes the literals are split, since "\xffa" would read the a as another hex digit;
  // the cut-off sequence e2 82 gives two replacement characters, one for each byte.
  for (const auto& [in, want] : std::vector<Case>{
           {"<script>&</script>", R"("\u003cscript\u003e\u0026\u003c/script\u003e")"},
           {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
           {"a\nb\rc\td", R"("a\nb\rc\td")"},
           {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
           {"\u2028\u2029", R"("\u2028\u2029")"},
           {"Größe €", "\"Größe €\""},
           {"\xff" "a" "\xe2\x82", R"("\ufffda\ufffd\ufffd")"},  // invalid bytes each become U+FFFD
           {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                // a real U+FFFD stays
           // Plain runs between the escapes of every kind, and at both ends.
           {"ok\xffok\u2028ok<ok\"ok\x01ok€", R"("ok\ufffdok\u2028ok\u003cok\"ok\u0001ok€")"},
           {"&a long plain run of text>", R"("\u0026a long plain run of text\u003e")"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Write(in), want);
  }
}

TEST(Indent, OneMemberOrElementALineEmptyContainersStayShut) {
  struct Case { std::string in, want; };
  // In the last row the text is one escaped backslash, so the quote after it does end the string;
  // if the escape lasted one character longer, the comma and the braces would be taken for text.
  for (const auto& [in, want] : std::vector<Case>{
           {"1", "1"},
           {"{}", "{}"},
           {"[]", "[]"},
           {R"({"a":1})", "{\n\t\"a\": 1\n}"},
           {R"({"a":[],"b":{},"c":null})", "{\n\t\"a\": [],\n\t\"b\": {},\n\t\"c\": null\n}"},
           {R"([{"a":[1,2]},true])", "[\n\t{\n\t\t\"a\": [\n\t\t\t1,\n\t\t\t2\n\t\t]\n\t},\n\ttrue\n]"},
           // Brackets, commas, colons and escaped quotes inside texts are text.
           {R"({"k,{":"a:[\"],}"})", "{\n\t\"k,{\": \"a:[\\\"],}\"\n}"},
           {R"(["\\",{}])", "[\n\t\"\\\\\",\n\t{}\n]"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Indent(in, "\t"), want);
  }
  // What it lays out reads back as it was written.
  EXPECT_EQ(Read<Outer>(Indent(Write(sample()), "\t")), sample());
}

// Cut anywhere, even inside a text, after a backslash or between a bracket
// and the one that shuts it, the parts lay out as the whole text does.
TEST(Indent, ATextInPartsIsLaidOutAsTheWhole) {
  for (const std::string& whole : {std::string(R"({"a":[],"b":{},"c":[{"d":"x\\\"],{"},[1,{}]]})"),
                                  std::string(R"([[],{"":""},"\\",[[{}]]])"), Write(sample())}) {
    SCOPED_TRACE(whole);
    const std::string want = Indent(whole, "\t");
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      // Starts at cut, so the middle part is empty at first; the outer loop likewise makes the
      // first part empty and the later ones empty at its end.
      for (std::size_t second = cut; second <= whole.size(); second += 3) {
        // The state belongs to one document, so each pair of cuts starts with a new Indenter.
        Indenter layout("\t");
        std::string out;
        layout.Add(std::string_view(whole).substr(0, cut), out);
        layout.Add(std::string_view(whole).substr(cut, second - cut), out);
        layout.Add(std::string_view(whole).substr(second), out);
        layout.Finish(out);
        // ASSERT stops at the first wrong pair of cuts instead of reporting a great many of them.
        ASSERT_EQ(out, want) << "cut at " << cut << " and " << second;
      }
    }
  }
}

TEST(Read, RoundTripsWhatWasWritten) {
  const Outer o = sample();
  EXPECT_EQ(Read<Outer>(Write(o)), o);
  const Outer empty;
  EXPECT_EQ(Read<Outer>(Write(empty)), empty);
  // The escapes made for pages are undone by the parser, so the characters themselves come back.
  EXPECT_EQ(Read<std::string>(Write(std::string("<&>\u2028\"\\"))), "<&>\u2028\"\\");
}

TEST(Read, MatchesKeysWithoutRegardToCaseAndIgnoresTheRest) {
  // Keys differ from the field names in letter case at the top level and inside Items. "unknown"
  // with its nested value and the key that starts with a Kelvin sign match no field and are
  // skipped.
  const auto o = Read<Outer>(
      R"({"zeta":"folded","ID":7,"unknown":{"deep":[1,2]},"items":[{"NAME":"n"}],)"
      R"("Flag":null,"Maybe":null,"\u212aeep":1,"Small":3})");
  EXPECT_EQ(o.Zeta, "folded");
  EXPECT_EQ(o.Id, 7);
  EXPECT_FALSE(o.Flag);  // null keeps the zero value
  ASSERT_EQ(o.Items.size(), 1u);
  EXPECT_EQ(o.Items[0], (Inner{"n", 0}));  // a missing member keeps the zero value
  EXPECT_FALSE(o.Maybe);
  EXPECT_EQ(o.Small, 3);

  // Members are taken in document order, so the later of two that name one field wins.
  EXPECT_EQ(Read<Outer>(R"({"Zeta":"first","ZETA":"second"})").Zeta, "second");
  // A key names the field of its exact spelling before one that only folds to it.
  const auto twins = Read<Twins>(R"({"KEY":1,"key":2})");
  // "key" folds to both names and goes to Key, which Fields visits first. If folding came before
  // exact spelling, "KEY" would land there too and KEY would stay 0.
  EXPECT_EQ(twins.Key, 2);
  EXPECT_EQ(twins.KEY, 1);
  // The long s in the second key folds to s, which makes it "cosnt" and no field either, so Count
  // keeps its 0.
  EXPECT_EQ(Read<Inner>("{\"\\u212aount\":5,\"co\\u017fnt\":1}").Count, 0);  // Kelvin sign: "Kount" is no field
  // Folding covers these two characters outside ASCII that map to k and s; lengths must still
  // agree, and an accented letter does not match its base letter.
  EXPECT_TRUE(EqualFold("\xe2\x84\xaa" "ey", "Key"));
  EXPECT_TRUE(EqualFold("\xc5\xbf", "S"));
  EXPECT_FALSE(EqualFold("Keys", "Key"));
  EXPECT_FALSE(EqualFold("\xc3\xa4", "a"));
}

TEST(Read, RefusesWrongTypesNamingThePlace) {
  struct Case { std::string doc, want; };
  // A whole number written as 2.0 is refused for an integer, and 18446744073709551615 is 2^64 - 1,
  // beyond int64_t. Exactly 64 open brackets pass the depth check and fail only for being an
  // array; the 65th is refused as nesting. In the places named, a plain key is joined with a dot,
  // and one with a blank is quoted in brackets.
  for (const auto& [doc, want] : std::vector<Case>{
           {R"({"Zeta":1})", "at Zeta: expected a string, found a number 1"},
           {R"({"Id":"7"})", "at Id: expected an integer from -9223372036854775808 to 9223372036854775807, found a string"},
           {R"({"Id":2.0})", "at Id: expected an integer from -9223372036854775808 to 9223372036854775807, found a fractional number 2.0"},
           {R"({"Id":18446744073709551615})", "at Id: expected an integer"},
           {R"({"Small":256})", "at Small: expected an integer from 0 to 255, found a number 256"},
           {R"({"Small":-1})", "at Small: expected an integer from 0 to 255"},
           {R"({"Flag":"true"})", "at Flag: expected a boolean, found a string"},
           {R"({"Paint":"Red"})", "at Paint: expected an integer from -2147483648 to 2147483647"},
           {R"({"When":"2024-02-29"})", "at When: expected an RFC 3339 time, found \"2024-02-29\""},
           {R"({"Items":{}})", "at Items: expected an array, found an object"},
           {R"({"Items":[{"Name":"a"},{"Count":true}]})", "at Items[1].Count: expected an integer"},
           {R"({"Scores":{"x y":"1"}})", "at Scores[\"x y\"]: expected an integer"},
           {R"({"Tags":{"a":"b"}})", "at Tags.a: expected a tag"},
           {R"({"Maybe":[]})", "at Maybe: expected an object, found an array"},
           {R"([])", "at the top level: expected an object, found an array"},
           {R"({"Zeta":"a",})", "invalid JSON: [json.exception.parse_error.101]"},
           {std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']'), "expected an object, found an array"},
           {std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'), "invalid JSON: nested deeper than 64 levels"},
           {R"({"Items":)" + std::string(100000, '[') + std::string(100000, ']') + "}", "nested deeper than 64 levels"},
           {R"({"Zeta" "a"} x)", "invalid JSON:"},
           {"{\"Zeta\":\"\xff\"}", "invalid JSON:"},
           {"", "invalid JSON:"},
       }) {
    SCOPED_TRACE(doc);
    // Looks for a part of the message, so rows can leave out the found value or the parser's own
    // wording.
    EXPECT_THAT(ReadFailure<Outer>(doc), testing::HasSubstr(want));
  }
}

TEST(Read, TakesTheFirstValueAndLeavesWhatFollows) {
  // What follows may be a stray letter, a second value, a bracket or even a byte that is invalid
  // UTF-8, which inside the value would be refused.
  for (const std::string doc : {R"({"Zeta":"a"} x)", R"({"Zeta":"a"}{"Zeta":"b"})", R"( {"Zeta":"a"}])", "{\"Zeta\":\"a\"}\xff"}) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(Read<Outer>(doc).Zeta, "a");
  }
  // A number has no closing mark; it ends before the first character that cannot continue it.
  EXPECT_EQ(Read<int>("12}"), 12);
}

TEST(Read, NullAndLaterDuplicatesResetContainers) {
  // "items" folds to Items and comes later, so its null empties the list just read; in the same
  // way "MAYBELIST" makes the optional absent again.
  Outer o = Read<Outer>(R"({"Items":[{"Name":"a"}],"items":null,"MaybeList":[1],"MAYBELIST":null})");
  EXPECT_TRUE(o.Items.empty());
  EXPECT_FALSE(o.MaybeList);
  o = Read<Outer>(R"({"Scores":{"a":1,"a":2}})");
  // The later of two equal map keys replaces the earlier value.
  EXPECT_EQ(o.Scores, (std::map<std::string, int>{{"a", 2}}));
}

}  // namespace
}  // namespace vrn::platform::jsonform
