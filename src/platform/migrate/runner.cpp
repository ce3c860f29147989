#include "platform/migrate/runner.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/timeutil/time.h"

namespace vrn::platform::migrate {
namespace {

namespace fs = std::filesystem;

std::vector<Migration> readFolder(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw Error(fmt::format("cannot read the migrations in {}: {}", folder.string(), ec.message()));
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.ends_with(".sql") && e.is_regular_file(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Before(a, b); });

  std::vector<Migration> out;
  for (const std::string& name : names) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in.is_open()) throw Error(fmt::format("cannot read the migration {}", (folder / name).string()));
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(Parse(name, text.str()));
  }
  return out;
}

std::set<std::string> appliedIDs(mapper::Session& s) {
  s.Exec(fmt::format("CREATE TABLE IF NOT EXISTS {} (id TEXT NOT NULL PRIMARY KEY, applied_at TEXT NOT NULL)", kTable));
  std::set<std::string> ids;
  for (const mapper::Record& r : s.Query(fmt::format("SELECT id FROM {}", kTable))) ids.insert(r.Text("id"));
  return ids;
}

void applyOne(mapper::Session& s, const Migration& m) {
  if (m.upInTransaction) s.Begin(mapper::TxKind::Write);
  try {
    for (const std::string& statement : m.up) {
      try {
        s.Exec(statement);
      } catch (const std::exception& e) {
        throw Error(fmt::format("migration {} failed: {}\nin the statement: {}", m.id, e.what(), statement));
      }
    }
    s.Exec(fmt::format("INSERT INTO {} (id, applied_at) VALUES (?, ?)", kTable),
           {m.id, timeutil::Time::NowRoundedToSecond()});
    if (m.upInTransaction) s.Commit();
  } catch (...) {
    s.Rollback();
    throw;
  }
}

// The applied migrations that the folder does not have, in the order they run.
std::vector<std::string> unknownIDs(const std::set<std::string>& done, const std::vector<Migration>& migrations) {
  std::set<std::string> known;
  for (const Migration& m : migrations) known.insert(m.id);
  std::vector<std::string> unknown;
  for (const std::string& id : done) {
    if (!known.contains(id)) unknown.push_back(id);
  }
  std::sort(unknown.begin(), unknown.end(), [](const std::string& a, const std::string& b) { return Before(a, b); });
  return unknown;
}

std::string unknownMessage(const std::vector<std::string>& ids) {
  return fmt::format(
      "the database records {} that this release does not have: {}. A newer release made {}: start that release "
      "again, or restore the backup taken before the upgrade to start this one",
      ids.size() == 1 ? "a migration" : "migrations", fmt::join(ids, ", "), ids.size() == 1 ? "it" : "them");
}

// The required files that the folder does not have, in the order they run.
std::vector<std::string> missingIDs(const std::vector<Migration>& migrations, const std::vector<std::string>& required) {
  std::set<std::string> present;
  for (const Migration& m : migrations) present.insert(m.id);
  std::vector<std::string> missing;
  for (const std::string& id : required) {
    if (!present.contains(id)) missing.push_back(id);
  }
  std::sort(missing.begin(), missing.end(), [](const std::string& a, const std::string& b) { return Before(a, b); });
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  return missing;
}

std::string missingMessage(const fs::path& folder, const std::vector<std::string>& ids) {
  return fmt::format(
      "the migrations folder {} lacks {} {} that this release needs: put the migrations of this release there, or "
      "start the release that the folder belongs to",
      folder.string(), ids.size() == 1 ? "the migration" : "the migrations", fmt::join(ids, ", "));
}

}  // namespace

UnknownMigrationsError::UnknownMigrationsError(std::vector<std::string> ids)
    : Error(unknownMessage(ids)), ids_(std::move(ids)) {}

MissingMigrationsError::MissingMigrationsError(const fs::path& folder, std::vector<std::string> ids)
    : Error(missingMessage(folder, ids)), ids_(std::move(ids)) {}

int Apply(mapper::Engine& engine, const fs::path& folder, const std::vector<std::string>& required) {
  const std::vector<Migration> migrations = readFolder(folder);
  if (auto missing = missingIDs(migrations, required); !missing.empty()) {
    throw MissingMigrationsError(folder, std::move(missing));
  }
  mapper::Session s(engine);
  const std::set<std::string> done = appliedIDs(s);
  if (auto unknown = unknownIDs(done, migrations); !unknown.empty()) throw UnknownMigrationsError(std::move(unknown));
  int applied = 0;
  for (const Migration& m : migrations) {
    if (done.contains(m.id)) continue;
    try {
      applyOne(s, m);
    } catch (const std::exception& e) {
      throw Error(e.what(), applied);
    }
    ++applied;
  }
  return applied;
}

}  // namespace vrn::platform::migrate
