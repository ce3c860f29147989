/*
 * Runs LanguageFromFileName and PluralFormFor over tables of inputs, with the input in the trace
 * so that a failure names its row.
 */
#include "platform/i18n/plural.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::platform::i18n {
namespace {

TEST(LanguageFromFileName, WantsExactlyOneLanguage) {
  struct Case {
    std::string name;
    std::string language;  // "" when refused
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"en-us.all.json", "en-US", ""},
           {"de-DE.all.json", "de-DE", ""},
           {"EN_gb.json", "en-GB", ""},
           {"de.json", "de", ""},
           {"en-us.en-US.json", "en-US", ""},
           {"all.json", "", "no language found in the file name all.json"},
           {"xx-yy.all.json", "", "no language found in the file name xx-yy.all.json"},
           {"en.de.json", "", "several languages found in the file name en.de.json: en, de"},
       }) {
    SCOPED_TRACE(c.name);
    std::string got;
    std::string error;
    try {
      got = LanguageFromFileName(c.name);
    } catch (const Error& e) {
      error = e.what();
    }
    // A refused name leaves got empty and an accepted one leaves error empty, so checking both in
    // each row also proves whether the call threw.
    EXPECT_EQ(got, c.language);
    EXPECT_EQ(error, c.error);
  }
}

TEST(PluralFormFor, EnglishAndGermanTellOneFromOther) {
  struct Case {
    std::string count;
    PluralForm form;
  };
  // The text decides, not the value: 01 is One because leading zeros are dropped, while 1.0 is
  // Other because it shows a fraction digit.
  for (const char* language : {"en-US", "de-DE"}) {
    for (const auto& c : std::vector<Case>{
             {"1", PluralForm::One},
             {"-1", PluralForm::One},
             {"01", PluralForm::One},
             {"0", PluralForm::Other},
             {"2", PluralForm::Other},
             {"11", PluralForm::Other},
             {"1.0", PluralForm::Other},
             {"1.5", PluralForm::Other},
             {"0.1", PluralForm::Other},
         }) {
      SCOPED_TRACE(std::string(language) + " " + c.count);
      EXPECT_EQ(PluralFormFor(language, c.count), c.form);
    }
  }
}

TEST(PluralFormFor, RefusesCountsThatAreNoNumbers) {
  // The forms "1." and ".5" lack digits on one side of the point; "1,5" and "1e3" contain
  // characters that are neither digits nor a point.
  for (const char* count : {"", "one", "1.", ".5", "1e3", "1,5", "--1"}) {
    SCOPED_TRACE(count);
    EXPECT_THROW(PluralFormFor("en-US", count), Error);
  }
}

}  // namespace
}  // namespace vrn::platform::i18n
