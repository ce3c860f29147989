/*
 * Runs the built vrn as a child process in a temporary copy of the base path and turns its
 * standard error into text that tests can compare exactly. The fixture's constructor prepares the
 * folder; Run then waits for the end of the process, while Start hands back a live one.
 */
#include "vrn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace vrn::startup {

namespace fs = std::filesystem;
using platform::testutil::Process;

std::string withoutTimes(const std::string& stderrText) {
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  std::istringstream in(stderrText);
  std::string out;
  // Each line gets its newline back, so a last line without one gains it; lines without a stamp
  // stay as they are.
  for (std::string line; std::getline(in, line);) out += std::regex_replace(line, stamp, "") + "\n";
  return out;
}

std::string databaseLines(const std::filesystem::path& dataDir, int applied) {
  return fmt::format("Loading sqlite database from: {}\nApplied {} migrations\n", dataDir.string(), applied);
}

bool defaultIniFileExists() { return fs::exists("/etc/vrn/config.ini"); }

PortTaker::PortTaker(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    close(fd_);
    throw std::runtime_error("cannot take the port");
  }
}

PortTaker::~PortTaker() { close(fd_); }

// Symlinks are resolved because tests compare this path with the one vrn logs.
Vrn::Vrn() : dir_(fs::canonical(tmp_.Path())) { platform::testutil::CopyBasePath(dir_); }

std::string Vrn::Write(const std::string& relative, const std::string& content) const {
  tmp_.Write(relative, content);
  return (dir_ / relative).string();
}

Finished Vrn::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
  Process p(VRN_BINARY, args, dir_, env);
  const auto status = p.Wait();
  return {status, withoutTimes(p.Stderr())};
}

std::unique_ptr<Process> Vrn::Start(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env) const {
  auto p = std::make_unique<Process>(VRN_BINARY, args, dir_, env);
  // A failed expectation does not return, so the caller gets the process even then.
  EXPECT_TRUE(p->WaitForStderr("Listening on ")) << p->Stderr();
  return p;
}

}  // namespace vrn::startup
