#pragma once
// For tests of the stores only: the rows that cases, sequences, protocols,
// comments and tasks hang from (users, projects, labels, SUT versions),
// inserted with plain SQL, counts of what a table holds, the text of a
// failure and the items of a list read in batches.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "domain/id/id.h"
#include "platform/mapper/engine.h"
#include "ports/batches.h"

namespace vrn::store {

// The message of what f throws, or "" when it returns.
inline std::string FailureText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every item that batches hands out, asked at most most at a time; fails
// the test where a batch holds more than most.
template <class T>
std::vector<T> AllBatches(ports::Batches<T>& batches, std::size_t most) {
  std::vector<T> all;
  for (bool more = true; more;) {
    std::size_t n = 0;
    more = batches.Next(most, [&](T& item) {
      all.push_back(std::move(item));
      ++n;
    });
    EXPECT_LE(n, most);
  }
  return all;
}

class TestWorld {
 public:
  explicit TestWorld(platform::mapper::Engine& e) : e_(e) {}

  // A user with its owners row; its display name is the name in capitals.
  int64_t User(const std::string& name) {
    const int64_t id = insert("INSERT INTO owners (name) VALUES (?)", {name});
    std::string display = name;
    for (char& c : display) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    insert("INSERT INTO users (id, name, display_name, email) VALUES (?, ?, ?, ?)",
           {id, name, display, name + "@example.org"});
    return id;
  }
  int64_t Group(const std::string& name) {
    const int64_t id = insert("INSERT INTO owners (name) VALUES (?)", {name});
    insert("INSERT INTO groups (id, name) VALUES (?, ?)", {id, name});
    return id;
  }
  int64_t Project(int64_t owner, const std::string& name, const std::string& image = "") {
    return insert("INSERT INTO projects (owner_id, name, image) VALUES (?, ?, ?)", {owner, name, image});
  }
  int64_t Label(int64_t project, const std::string& name, const std::string& description = "",
                const std::string& color = "") {
    return insert("INSERT INTO project_labels (project_id, name, description, color) VALUES (?, ?, ?, ?)",
                  {project, name, description, color});
  }
  // A SUT version with its variants, inserted in the given order.
  int64_t SUTVersion(int64_t project, const std::string& name, const std::vector<std::string>& variants = {}) {
    const int64_t id = insert("INSERT INTO project_versions (project_id, name) VALUES (?, ?)", {project, name});
    for (const auto& v : variants) insert("INSERT INTO project_variants (version_id, name) VALUES (?, ?)", {id, v});
    return id;
  }
  int64_t Role(int64_t project, const std::string& name) {
    return insert("INSERT INTO project_roles (project_id, name, execute) VALUES (?, ?, 1)", {project, name});
  }
  void Member(int64_t project, int64_t user, int64_t role) {
    insert("INSERT INTO project_membership_user (project_id, user_id, role_id) VALUES (?, ?, ?)",
           {project, user, role});
  }

  int64_t Count(const std::string& table) { return e_.Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n"); }
  int64_t Count(const std::string& table, const std::string& where, const platform::mapper::Args& args) {
    return e_.Query("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where, args)[0].Int("n");
  }

 private:
  int64_t insert(const std::string& sql, const platform::mapper::Args& args) { return e_.Exec(sql, args).lastInsertID; }

  platform::mapper::Engine& e_;
};

}  // namespace vrn::store
