/*
 * Loads translation files into a Bundle, from texts in the tests and from the source tree, and
 * checks the languages, messages and plural forms that come out. The language comes from the file
 * name that goes with the content, so the names passed here matter as much as the texts. A lookup
 * that finds no usable text gives back the message id, and a template field without a value reads
 * <no value>. Content or names that cannot be used must end in an Error.
 */
#include "platform/i18n/bundle.h"

#include "platform/testutil/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::platform::i18n {
namespace {

const char* kListForm = R"([
  {"id": "sign-in", "translation": "Sign in"},
  {"id": "welcome", "translation": "Welcome, {{.Name}}!"},
  {"id": "projects", "translation": {"one": "{{.Count}} project", "other": "{{ .Count }} projects"}}
])";

const char* kObjectForm = R"({
  "sign-in": {"other": "Sign in"},
  "welcome": {"other": "Welcome, {{.Name}}!"},
  "projects": {"one": "{{.Count}} project", "other": "{{ .Count }} projects"}
})";

TEST(Bundle, ReadsBothFileFormsAlike) {
  for (const char* content : {kListForm, kObjectForm}) {
    SCOPED_TRACE(content);
    Bundle b;
    b.ParseTranslationFileBytes("en-us.all.json", content);
    EXPECT_EQ(b.LanguageTags(), std::vector<std::string>{"en-US"});
    EXPECT_EQ(b.Translate("en-US", "sign-in"), "Sign in");
    EXPECT_EQ(b.Translate("en-US", "welcome", {{"Name", "Ada"}}), "Welcome, Ada!");
    EXPECT_EQ(b.TranslatePlural("en-US", "projects", "1"), "1 project");
    EXPECT_EQ(b.TranslatePlural("en-US", "projects", "3"), "3 projects");
    // Without a count the other form is taken, and as nothing supplies Count its place reads <no
    // value>.
    EXPECT_EQ(b.Translate("en-US", "projects"), "<no value> projects");
  }
}

TEST(Bundle, FillsTemplateDataAndKeepsOtherActions) {
  Bundle b;
  // Message b has actions other than a plain field, and an unclosed one at its end; they must come
  // through untouched although Name has a value. Message c has a one form and no other form.
  b.ParseTranslationFileBytes("en.json", R"([
    {"id": "a", "translation": "{{.Name}} and {{.Other}}"},
    {"id": "b", "translation": "{{if .Name}}x{{end}} {{.}} {{.Name"},
    {"id": "c", "translation": {"one": "one {{.Count}}"}}
  ])");
  struct Case {
    std::string id;
    std::string count;  // "" for no count
    Data data;
    std::string want;
  };
  // In the rows for c with count 1, Count is filled from the count itself unless the data brings
  // its own: "one 1" against "one a single".
  for (const auto& c : std::vector<Case>{
           {"a", "", {{"Name", "Ada"}}, "Ada and <no value>"},
           {"b", "", {{"Name", "Ada"}}, "{{if .Name}}x{{end}} {{.}} {{.Name"},
           {"c", "1", {}, "one 1"},
           {"c", "1", {{"Count", "a single"}}, "one a single"},
           {"c", "2", {}, "c"},  // no "other" form to fall back on
           {"missing", "", {}, "missing"},
       }) {
    SCOPED_TRACE(c.id + " " + c.count);
    // An empty count stands for a call of Translate, so one table covers both lookups.
    EXPECT_EQ(c.count.empty() ? b.Translate("en", c.id, c.data) : b.TranslatePlural("en", c.id, c.count, c.data),
              c.want);
  }
}

TEST(Bundle, FindsALanguageByTagOrByLanguageAlone) {
  Bundle b;
  b.ParseTranslationFileBytes("en-us.all.json", kListForm);
  b.ParseTranslationFileBytes("de-DE.all.json", R"([{"id": "sign-in", "translation": "Anmelden"}])");
  EXPECT_EQ(b.Translate("en-us", "sign-in"), "Sign in");
  // No file was loaded for plain en; the language alone reaches the messages of en-US.
  EXPECT_EQ(b.Translate("en", "sign-in"), "Sign in");
  EXPECT_EQ(b.Translate("de", "sign-in"), "Anmelden");
  EXPECT_EQ(b.Translate("en-GB", "sign-in"), "sign-in") << "another region is another language";
  EXPECT_EQ(b.Translate("fr", "sign-in"), "sign-in");
}

TEST(Bundle, AnEmptyFileHoldsNoMessages) {
  Bundle b;
  // Blank content is no parse error: the language is still listed, taken from the file name.
  b.ParseTranslationFileBytes("de-DE.all.json", " \n");
  EXPECT_EQ(b.LanguageTags(), std::vector<std::string>{"de-DE"});
  EXPECT_TRUE(b.MessageIDs("de-DE").empty());
}

TEST(Bundle, RefusesFilesItCannotRead) {
  struct Case {
    std::string name;
    std::string content;
    std::string error;  // the start of the message
  };
  // The last row pairs a valid empty list with a name that has no language, so the name alone
  // causes the refusal.
  for (const auto& c : std::vector<Case>{
           {"en.json", "[{\"id\": \"a\", ", "en.json: [json.exception.parse_error"},
           {"en.json", "\"text\"", "en.json: a translation file holds a list or an object"},
           {"en.json", R"([{"translation": "x"}])", "en.json: every entry needs"},
           {"en.json", R"([{"id": 1, "translation": "x"}])", "en.json: every entry needs"},
           {"en.json", R"([{"id": "a"}])", "en.json: every entry needs"},
           {"en.json", R"([{"id": "a", "translation": 3}])", "en.json: the translation of a is neither"},
           {"en.json", R"([{"id": "a", "translation": {"some": "x"}}])",
            "en.json: the translation of a has the unknown plural form some"},
           {"en.json", R"({"a": {"one": 1}})", "en.json: the one form of a is no text"},
           {"en.json", R"({"a": "text"})", "en.json: the translation of a is no object of plural forms"},
           {"messages.json", "[]", "no language found in the file name messages.json"},
       }) {
    SCOPED_TRACE(c.content);
    Bundle b;
    try {
      b.ParseTranslationFileBytes(c.name, c.content);
      // Reached when nothing was thrown; the failure is recorded and the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      // Compares just the expected start, because the JSON parser's own wording follows it in the
      // first row.
      EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
    }
  }
}

TEST(Bundle, TheSystemsTranslationFilesLoadWithTheSameMessages) {
  Bundle b;
  const auto dir = testutil::SourceDir() / "static" / "i18n";
  b.LoadTranslationFile(dir / "en-us.all.json");
  b.LoadTranslationFile(dir / "de-DE.all.json");
  // The tags come back sorted: en-US was loaded first but is listed second.
  EXPECT_EQ(b.LanguageTags(), (std::vector<std::string>{"de-DE", "en-US"}));
  // Two empty lists would be equal, so this must hold for the next comparison to mean anything.
  EXPECT_FALSE(b.MessageIDs("en-US").empty());
  EXPECT_EQ(b.MessageIDs("de-DE"), b.MessageIDs("en-US")) << "every message is in both languages";
  EXPECT_EQ(b.Translate(kEnglish, "sign-in"), "Sign in");
  EXPECT_EQ(b.Translate("de-DE", "sign-in"), "Anmelden");
}

TEST(Bundle, AMissingFileIsAnError) {
  Bundle b;
  EXPECT_THROW(b.LoadTranslationFile(testutil::SourceDir() / "static" / "i18n" / "fr-FR.all.json"), Error);
}

}  // namespace
}  // namespace vrn::platform::i18n
