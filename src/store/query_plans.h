#pragma once
// For tests only: what the database plans for a statement, and the steps
// of the plan that read a whole table, or a whole index of one, rather than
// searching it by a key. Such a step takes as long as its table is big, so
// no statement that a write or a page runs may have one on a table that
// grows with use.
//
// The plan is SQLite's EXPLAIN QUERY PLAN of the statement, its parameters
// unbound: it depends on the schema alone, as no statistics are kept.
// Statements inside triggers are not in the plan of the statement that
// fires them: TriggerStatements gives them as statements of their own.

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/mapper/querier.h"

namespace vrn::store {

// The lines of the plan, each with its depth as two blanks a level:
//   "SEARCH c USING INDEX comment_test (is_case=? AND test_id=?)"
inline std::vector<std::string> QueryPlan(platform::mapper::Querier& q, const std::string& sql) {
  std::vector<std::string> lines;
  std::vector<std::pair<int64_t, int>> depths;  // id, depth
  for (const auto& r : q.Query("EXPLAIN QUERY PLAN " + sql)) {
    int depth = 0;
    for (const auto& [id, d] : depths) {
      if (id == r.Int("parent")) depth = d + 1;
    }
    depths.emplace_back(r.Int("id"), depth);
    lines.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + r.Text("detail"));
  }
  return lines;
}

// The steps of the plan that scan a table or one of its indexes whole:
// "SCAN comment", "SCAN p USING INDEX test_case_protocols_project", and the
// searches in an index that the statement builds for itself from a whole
// table ("SEARCH m USING AUTOMATIC COVERING INDEX (author_id=?)"). Scans
// of what the statement made itself (a subquery, a view of a WITH clause,
// the one row of a SELECT without FROM, the values of a JSON parameter read
// by json_each) are none of these; nor are those
// of the tables named in small, which hold a few rows whatever the use.
inline std::vector<std::string> TableScans(platform::mapper::Querier& q, const std::string& sql,
                                           const std::set<std::string>& small = {"system_settings"}) {
  static const std::regex made(R"(^\s*(?:CO-ROUTINE|MATERIALIZE) (\S+))");
  static const std::regex scan(R"(^\s*(?:SCAN (\S+)|SEARCH (\S+) USING AUTOMATIC))");
  std::set<std::string> own{"CONSTANT"};
  std::vector<std::string> scans;
  const std::vector<std::string> plan = QueryPlan(q, sql);
  for (const std::string& line : plan) {
    std::smatch m;
    if (std::regex_search(line, m, made)) own.insert(m[1].str());
  }
  for (const std::string& line : plan) {
    std::smatch m;
    if (!std::regex_search(line, m, scan)) continue;
    const std::string name = m[1].matched ? m[1].str() : m[2].str();
    if (own.count(name) > 0 || small.count(name) > 0) continue;
    if ((name == "json_each" || name == "json_tree") && line.find("VIRTUAL TABLE") != std::string::npos) continue;
    // A scan by an alias: the table it stands for, when the statement says
    // "FROM <table> <alias>" or "JOIN <table> <alias>".
    std::smatch named;
    const std::regex alias("(?:FROM|JOIN)\\s+\"?(\\w+)\"?\\s+(?:AS\\s+)?" + name + "\\b", std::regex::icase);
    if (std::regex_search(sql, named, alias) && small.count(named[1].str()) > 0) continue;
    scans.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return scans;
}

// The statements of every trigger of the schema, each as a statement of its
// own: the trigger's WHEN condition as a SELECT, and each statement of its
// body, with the row's values (NEW.x, OLD.x) as parameters and RAISE(...)
// as a plain value. "trigger: statement" names each.
struct TriggerStatement {
  std::string trigger;
  std::string sql;
};
inline std::vector<TriggerStatement> TriggerStatements(platform::mapper::Querier& q) {
  static const std::regex row(R"(\b(?:NEW|OLD)\.\w+)");
  static const std::regex raise(R"(RAISE\s*\([^)]*\))", std::regex::icase);
  const auto plain = [](const std::string& s) {
    return std::regex_replace(std::regex_replace(s, row, "?"), raise, "NULL");
  };
  std::vector<TriggerStatement> out;
  for (const auto& t : q.Query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name")) {
    const std::string name = t.Text("name");
    const std::string sql = t.Text("sql");
    // CREATE TRIGGER name ... ON table [WHEN condition] BEGIN body END
    const std::size_t begin = sql.find("BEGIN");
    const std::size_t end = sql.rfind("END");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
      out.push_back({name, "not understood: " + sql});
      continue;
    }
    const std::string headPart = sql.substr(0, begin);
    if (const std::size_t when = headPart.find("WHEN "); when != std::string::npos) {
      out.push_back({name, plain("SELECT " + headPart.substr(when + 5))});
    }
    const std::string body = sql.substr(begin + 5, end - begin - 5);
    std::size_t from = 0;
    while (from < body.size()) {
      std::size_t to = body.find(';', from);
      if (to == std::string::npos) to = body.size();
      const std::string statement = body.substr(from, to - from);
      if (statement.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back({name, plain(statement)});
      from = to + 1;
    }
  }
  return out;
}

}  // namespace vrn::store
