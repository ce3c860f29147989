#pragma once
// The built vrn serving on a free loopback port, with a copy of the runtime
// folders as base path and the data directory inside it (so the database
// file lies beside data/projects, as by default, unless the data directory
// is given another name). Before it starts, the
// database is made and filled through the stores:
//
//   alice, bob and carol, each with the password "pw-<name>";
//   alice's public project Shop and private project "Vault 1.0", where bob
//   is a tester; uploads of both projects below data/projects.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "platform/testutil/testutil.h"

namespace vrn::server {

using platform::testutil::Answer;

inline constexpr char kVault[] = "Vault 1.0";

// The path of a project's file below the base path, in the folder the stores
// write with the data directory of that name.
std::string ProjectFile(const std::string& owner, const std::string& project, const std::string& file,
                        const std::string& dataDir = "data");
// The URL of that file: the same path, each segment escaped.
std::string ProjectFileURL(const std::string& owner, const std::string& project, const std::string& file);

class Server : public testing::Test {
 protected:
  // dataDir: the name of the data directory's folder in the base path.
  explicit Server(std::string dataDir = "data");
  void SetUp() override;

  const std::filesystem::path& Base() const { return base_; }
  const std::filesystem::path& DataDir() const { return dataDir_; }
  int Port() const { return port_; }
  std::string Log() const { return vrn_->Stderr(); }
  // Writes a file below the base path and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;

  // One request with "Connection: close"; headers as "Name: value" lines.
  Answer Send(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {},
              const std::string& body = "") const;
  // The same bytes sent as they are, for targets that a client would clean.
  std::string SendRaw(const std::string& requestLine) const;
  // Signs the user in and returns the "Cookie: ..." header of the session.
  std::string SignIn(const std::string& user) const;
  // The title of an error page in the body; "" when the body is none.
  static std::string PageTitle(const std::string& body);
  // Stops vrn as a service manager does and starts it again on the same
  // base path and database, listening on a new port.
  void Restart();

 private:
  void start();

  platform::testutil::TempDir tmp_;
  std::filesystem::path base_;
  std::filesystem::path dataDir_;
  int port_ = 0;
  std::unique_ptr<platform::testutil::Process> vrn_;
};

}  // namespace vrn::server
