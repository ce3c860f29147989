/*
 * Loads settings from one section of an INI file and writes their defaults back out in the same
 * form. A load reads the whole file first, collecting the keys of the chosen section, and only
 * then hands the texts to the settings, so a file with a syntax error changes no variable. The
 * file is opened anew on every load; nothing read is kept between loads. Defaults come from Init,
 * so WriteDefaults has settings to print only after it, or in a section source made after it.
 */
#include "varik/sources/ini/ini.h"

#include "platform/text/text.h"

#include <fmt/format.h>
#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace vrn::varik::sources::ini {
namespace {

using Keys = std::map<std::string, std::string, std::less<>>;

constexpr int kMaxLine = 64 * 1024;

// The reader's dialect is process-wide state of the library; it is chosen once.
void chooseDialect() {
  static std::once_flag once;
  std::call_once(once, [] {
    ini_allow_multiline = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = kMaxLine;
  });
}

struct Collector {
  const std::string* section;
  Keys keys;
};

int collect(void* user, const char* section, const char* name, const char* value) {
  auto* c = static_cast<Collector*>(user);
  // Keys before the first header arrive with an empty section name, which matches the default
  // section. Assigning overwrites, so the last of two equal keys counts.
  if (*c->section == section) c->keys[name] = value;
  // Nonzero tells the reader to go on; zero would be reported as an error on this line.
  return 1;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The keys of the section; none when the file is missing and loose is on.
std::optional<Keys> readSection(const std::string& path, const std::string& section, bool loose) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) {
    // Looseness excuses a missing file alone. Other failures to open, such as denied permission,
    // still throw.
    if (loose && errno == ENOENT) return std::nullopt;
    throw Error(fmt::format("open {}: {}", path, std::strerror(errno)));
  }
  chooseDialect();
  Collector c{&section, {}};
  const int rc = ini_parse_file(file.get(), collect, &c);
  // Checked before rc, because to the parser a read error looks like the end of the file. A
  // folder, for example, can be opened for reading on Linux and fails at the first read.
  if (std::ferror(file.get())) throw Error(fmt::format("read {}: {}", path, std::strerror(errno)));
  if (rc == -2) throw Error(fmt::format("read {}: out of memory", path));
  // A positive rc is the number of the first line that failed.
  if (rc != 0) throw Error(fmt::format("{}: syntax error on line {}", path, rc));
  return c.keys;
}

std::string commentLines(const std::string& usage) {
  std::string out;
  std::size_t start = 0;
  // For "A\nB" the rounds give "; A" and "; B", then start is 4, past the size of 3. An empty text
  // would still give one "; " line, so the caller skips empty usages.
  while (start <= usage.size()) {
    const auto end = std::min(usage.find('\n', start), usage.size());
    out += "; " + usage.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

class iniSource final : public Source {
 public:
  iniSource(std::string source, std::string section, bool looseLoad, SettingMap defaults)
      : source_(std::move(source)),
        section_(std::move(section)),
        looseLoad_(looseLoad),
        defaults_(std::move(defaults)) {}

  void Init(const SettingMap& settings) override { defaults_ = settings; }

  void Load(const SettingMap& settings) override {
    std::optional<Keys> keys;
    try {
      keys = readSection(source_, section_, looseLoad_);
    } catch (const Error& e) {
      throw Error(fmt::format("ini-source: couldn't load the ini-file because: {}", e.what()));
    }
    // A missing file under loose loading leaves the variables as they are.
    if (!keys) return;
    // Walks the settings, not the file's keys, so unknown keys are passed over. When a text is
    // rejected, settings handled before it keep their new values.
    for (const auto& [name, setting] : settings) {
      const auto key = keys->find(name);
      if (key == keys->end()) continue;
      try {
        setting.Value->Set(key->second);
      } catch (const std::exception& e) {
        throw Error(fmt::format("ini-source: couldn't read setting {} in section {}: {}", platform::text::Quote(name),
                                platform::text::Quote(section_), e.what()));
      }
    }
  }

  std::shared_ptr<Source> Section(std::string name) const override {
    // The new source gets copies, so later changes to either one do not reach the other.
    return std::make_shared<iniSource>(source_, std::move(name), looseLoad_, defaults_);
  }

  Source& SetLooseLoad(bool loose) override {
    looseLoad_ = loose;
    return *this;
  }

  void WriteDefaults(std::ostream& out) const override {
    if (!section_.empty()) out << '[' << section_ << "]\n";
    for (const auto& [name, setting] : defaults_) {
      if (!setting.Usage.empty()) out << commentLines(setting.Usage);
      out << name << " = " << setting.DefValue << '\n';
    }
    // A stream stays failed once a write fails, so one check at the end covers all the writes
    // above.
    if (!out) throw Error("ini-source: couldn't write the defaults");
  }

 private:
  std::string source_;
  std::string section_;
  bool looseLoad_;
  SettingMap defaults_;
};

}  // namespace

std::shared_ptr<Source> FromFile(std::string path) {
  return std::make_shared<iniSource>(std::move(path), "", true, SettingMap{});
}

}  // namespace vrn::varik::sources::ini
