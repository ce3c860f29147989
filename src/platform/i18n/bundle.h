#pragma once
// Translated messages, loaded from JSON translation files, one language per
// file. A file holds either a list of {"id": ..., "translation": ...} objects,
// where a translation is a text or an object of plural forms, or an object
// keyed by message id whose values are objects of plural forms ("zero", "one",
// "two", "few", "many", "other"). An empty file holds no messages.
//
// A translation may name template data as {{.Name}}; looking it up fills in
// the data's value ("<no value>" when the data has none). Other {{ }} text is
// kept as it is.

#include "platform/i18n/plural.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::i18n {

// The language every page is translated into.
inline constexpr std::string_view kEnglish = "en-US";

using Data = std::map<std::string, std::string, std::less<>>;

class Bundle {
 public:
  // Adds the file's messages to its language, taken from the file name (see
  // LanguageFromFileName); throws Error naming the file when it cannot be
  // read or parsed.
  void LoadTranslationFile(const std::filesystem::path& path);
  // The same for a file's contents.
  void ParseTranslationFileBytes(std::string_view fileName, std::string_view bytes);

  std::vector<std::string> LanguageTags() const;
  std::vector<std::string> MessageIDs(std::string_view languageTag) const;

  // The message's text with the data filled in; the id itself when the
  // language or the message is unknown. A language without a region finds
  // the loaded one with that language (en finds en-US).
  std::string Translate(std::string_view languageTag, std::string_view id, const Data& data = {}) const;
  // The plural form that count (a decimal number text: "1", "2", "1.5")
  // selects, or "other" when the message lacks it. The count is also the
  // data "Count" unless the data has one. Throws Error for a bad count.
  std::string TranslatePlural(std::string_view languageTag, std::string_view id, std::string_view count,
                              Data data = {}) const;
  // The stored text that Translate gives for a message without data, when it
  // names no data and so needs no copy; nullptr otherwise. Valid until the
  // bundle is next loaded.
  const std::string* PlainText(std::string_view languageTag, std::string_view id) const;

 private:
  using Message = std::map<PluralForm, std::string>;
  using Messages = std::map<std::string, Message, std::less<>>;

  const Message* find(std::string_view languageTag, std::string_view id) const;
  std::string lookup(std::string_view languageTag, std::string_view id, PluralForm form, const Data& data) const;

  std::map<std::string, Messages, std::less<>> languages_;
};

// The process-wide bundle: filled during start-up, only read afterwards.
Bundle& Default();

}  // namespace vrn::platform::i18n
