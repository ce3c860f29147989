/*
 * Loads JSON translation files into a map from language tag to message id to plural forms, and
 * answers lookups from it. A file is parsed into a map of its own and merged only when all of it
 * is valid, so a file that throws leaves the bundle as it was. Translate and TranslatePlural go
 * through lookup, which finds the message, picks a form and has fill put in the data; PlainText
 * skips the filling and hands out a pointer into the map. Nothing here locks, so loading must not
 * overlap with lookups.
 */
#include "platform/i18n/bundle.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vrn::platform::i18n {
namespace {

using nlohmann::json;

// A text, or an object of plural forms, as one message.
std::map<PluralForm, std::string> messageOf(const json& translation, std::string_view fileName, std::string_view id) {
  std::map<PluralForm, std::string> forms;
  // A plain text is stored as the Other form, which lookup falls back to, so it serves every
  // count.
  if (translation.is_string()) {
    forms[PluralForm::Other] = translation.get<std::string>();
    return forms;
  }
  if (!translation.is_object()) {
    throw Error(fmt::format("{}: the translation of {} is neither a text nor plural forms", fileName, id));
  }
  for (const auto& [name, text] : translation.items()) {
    const auto form = ParsePluralForm(name);
    if (!form) throw Error(fmt::format("{}: the translation of {} has the unknown plural form {}", fileName, id, name));
    if (!text.is_string()) throw Error(fmt::format("{}: the {} form of {} is no text", fileName, name, id));
    forms[*form] = text.get<std::string>();
  }
  return forms;
}

// True for empty input too, which lets a blank file skip the JSON parser, where it would be an
// error.
bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool isIdentifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Strips spaces only; a tab stays and keeps the action from being taken as a name.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Copies text while replacing each {{.Name}}. For "Hi {{ .Name }}!" with Name "Ann", open is 3 and
// close is 12, so "Hi " and "Ann" are appended, pos becomes 14 and the "!" is added after the
// loop. Values are not scanned again, so braces inside one come out as they are.
std::string fill(std::string_view text, const Data& data) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto open = text.find("{{", pos);
    // Without an opening, close is npos as well; an opening that is never closed also ends the
    // loop, and the rest is copied unchanged.
    const auto close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view action = trimmed(text.substr(open + 2, close - open - 2));
    out.append(text.substr(pos, open - pos));
    if (action.size() > 1 && action[0] == '.' && isIdentifier(action.substr(1))) {
      const auto value = data.find(action.substr(1));
      out += value == data.end() ? "<no value>" : value->second;
    } else {
      out.append(text.substr(open, close + 2 - open));
    }
    pos = close + 2;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

void Bundle::LoadTranslationFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(fmt::format("cannot open the translation file {}", path.string()));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw Error(fmt::format("cannot read the translation file {}", path.string()));
  ParseTranslationFileBytes(path.filename().string(), bytes.str());
}

void Bundle::ParseTranslationFileBytes(std::string_view fileName, std::string_view bytes) {
  const std::string language = LanguageFromFileName(fileName);
  Messages parsed;
  if (!isBlank(bytes)) {
    json doc;
    try {
      doc = json::parse(bytes);
    } catch (const json::exception& e) {
      throw Error(fmt::format("{}: {}", fileName, e.what()));
    }
    if (doc.is_array()) {
      for (const json& entry : doc) {
        // The order matters: entry is const, and reading a key that a const json object lacks is
        // undefined, so contains comes before each use of [].
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() || !entry.contains("translation")) {
          throw Error(fmt::format("{}: every entry needs a text \"id\" and a \"translation\"", fileName));
        }
        const auto id = entry["id"].get<std::string>();
        // An id that appears twice in the list keeps its last translation.
        parsed[id] = messageOf(entry["translation"], fileName, id);
      }
    } else if (doc.is_object()) {
      for (const auto& [id, forms] : doc.items()) {
        // A bare text is refused in this layout, though the list layout accepts one.
        if (!forms.is_object()) {
          throw Error(fmt::format("{}: the translation of {} is no object of plural forms", fileName, id));
        }
        parsed[id] = messageOf(forms, fileName, id);
      }
    } else {
      throw Error(fmt::format("{}: a translation file holds a list or an object", fileName));
    }
  }
  // Creates the language even when the file is blank, so LanguageTags lists it. A message loaded
  // earlier under the same id is replaced whole, not form by form; other ids stay.
  auto& messages = languages_[language];
  for (auto& [id, message] : parsed) messages[id] = std::move(message);
}

std::vector<std::string> Bundle::LanguageTags() const {
  std::vector<std::string> tags;
  for (const auto& [tag, messages] : languages_) tags.push_back(tag);
  return tags;
}

std::vector<std::string> Bundle::MessageIDs(std::string_view languageTag) const {
  std::vector<std::string> ids;
  // Takes the tag exactly as stored, without the normalising and region fallback that find does.
  const auto it = languages_.find(languageTag);
  if (it != languages_.end()) {
    for (const auto& [id, message] : it->second) ids.push_back(id);
  }
  return ids;
}

const Bundle::Message* Bundle::find(std::string_view languageTag, std::string_view id) const {
  // Loaded languages are kept under their normal tags, so a hit needs no normalising.
  if (const auto exact = languages_.find(languageTag); exact != languages_.end()) {
    const auto message = exact->second.find(id);
    return message == exact->second.end() ? nullptr : &message->second;
  }
  const auto tag = NormalizeLanguageTag(languageTag);
  if (!tag) return nullptr;
  auto language = languages_.find(*tag);
  // Only a tag without a region falls back, to the first match in tag order: with en-GB and en-US
  // loaded, "en" finds en-GB. An unloaded "en-AU" finds nothing.
  if (language == languages_.end() && tag->find('-') == std::string::npos) {
    language = std::find_if(languages_.begin(), languages_.end(),
                            [&](const auto& l) { return l.first.substr(0, l.first.find('-')) == *tag; });
  }
  if (language == languages_.end()) return nullptr;
  const auto message = language->second.find(id);
  return message == language->second.end() ? nullptr : &message->second;
}

// Tries the wanted form, then Other, and gives back the id when the message has neither, as one
// loaded from an empty object of forms.
std::string Bundle::lookup(std::string_view languageTag, std::string_view id, PluralForm form, const Data& data) const {
  const Message* message = find(languageTag, id);
  if (message == nullptr) return std::string(id);
  auto text = message->find(form);
  if (text == message->end()) text = message->find(PluralForm::Other);
  if (text == message->end()) return std::string(id);
  return fill(text->second, data);
}

const std::string* Bundle::PlainText(std::string_view languageTag, std::string_view id) const {
  const Message* message = find(languageTag, id);
  if (message == nullptr) return nullptr;
  const auto text = message->find(PluralForm::Other);
  // Any "{{" rules the text out, even where fill would keep it as it is, so a returned text is
  // exactly what Translate would give.
  if (text == message->end() || text->second.find("{{") != std::string::npos) return nullptr;
  return &text->second;
}

std::string Bundle::Translate(std::string_view languageTag, std::string_view id, const Data& data) const {
  return lookup(languageTag, id, PluralForm::Other, data);
}

std::string Bundle::TranslatePlural(std::string_view languageTag, std::string_view id, std::string_view count,
                                    Data data) const {
  const PluralForm form = PluralFormFor(languageTag, count);
  // emplace leaves a Count that the caller passed in place; the form is still chosen from the
  // count argument.
  data.emplace("Count", std::string(count));
  return lookup(languageTag, id, form, data);
}

Bundle& Default() {
  // Built on the first call, which the language makes safe when several threads arrive at once;
  // later calls return the same object.
  static Bundle bundle;
  return bundle;
}

}  // namespace vrn::platform::i18n
