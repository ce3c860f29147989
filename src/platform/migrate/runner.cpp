#include "platform/migrate/runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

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

}  // namespace

int Apply(mapper::Engine& engine, const fs::path& folder) {
  const std::vector<Migration> migrations = readFolder(folder);
  mapper::Session s(engine);
  const std::set<std::string> done = appliedIDs(s);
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
