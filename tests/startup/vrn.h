#pragma once
// Starting the built vrn in a folder of its own, with a copy of the runtime
// folders as base path, and reading what it logs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::startup {

struct Finished {
  std::optional<int> status;  // none: still running at the time-out
  std::string log;            // standard error with the date and time taken off each line
};

// Standard error without the "2026/12/16 08:00:00 " that begins log lines.
std::string withoutTimes(const std::string& stderrText);

bool defaultIniFileExists();

// The number of migration files the repository ships, all of which a fresh
// database gets.
inline constexpr int kShippedMigrations = 15;

// The lines of the database set-up between the base path and "Listening on".
std::string databaseLines(const std::filesystem::path& dataDir, int applied);

// A socket listening on 127.0.0.1:port, closed with the value.
class PortTaker {
 public:
  explicit PortTaker(int port);
  ~PortTaker();
  PortTaker(const PortTaker&) = delete;
  PortTaker& operator=(const PortTaker&) = delete;

 private:
  int fd_;
};

class Vrn : public testing::Test {
 protected:
  Vrn();

  // The folder vrn starts in: a base path holding templates, static and migrations.
  const std::filesystem::path& Dir() const { return dir_; }
  // Writes a file below Dir() and returns its absolute path.
  std::string Write(const std::string& relative, const std::string& content) const;

  // Runs vrn to its end, with the variables added to its environment.
  Finished Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;
  // Starts vrn and waits until it says where it listens; the process is
  // stopped when the test ends. Fails the test when it never says so.
  std::unique_ptr<platform::testutil::Process> Start(const std::vector<std::string>& args,
                                                     const std::map<std::string, std::string>& env = {}) const;

 private:
  platform::testutil::TempDir tmp_;
  std::filesystem::path dir_;
};

}  // namespace vrn::startup
