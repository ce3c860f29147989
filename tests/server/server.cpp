/*
 * Prepares a base path and database on disk in the test's own process, then runs vrn as a child
 * process on them and speaks HTTP to it. The constructor fills everything before vrn exists, and
 * SetUp launches it through start(), which Restart() uses again on the same files. Requests go to
 * port_, which start() sets anew for each process. The users' passwords are made in addUser and
 * rebuilt in SignIn, so both must follow the same pattern.
 */
#include "server.h"

#include <fmt/format.h>

#include <signal.h>

#include <regex>

#include "domain/project/project.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/escape.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/storeuploads/storeuploads.h"
#include "store/users.h"

namespace vrn::server {

namespace fs = std::filesystem;
using domain::id::ActorID;
using platform::testutil::Process;

namespace {

void addUser(const std::string& name) {
  domain::user::PasswordUser u;
  // The assignment through the base reference fills just the User part of u, so the password has
  // to be set separately.
  static_cast<domain::user::User&>(u) = domain::user::New("The " + name, name, name + "@example.org", false);
  u.Password = "pw-" + name;
  store::UsersSQL(store::engine()).Add(u);
}

void addProjects() {
  const store::ProjectsSQL projects(store::engine());
  projects.Add(domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public));
  auto vault = domain::project::NewProject(kVault, ActorID("alice"), "", domain::visibility::Private);
  // AddMember changes this local object, so it has to come before projects.Add(vault) for bob's
  // role to be stored.
  vault.AddMember(ActorID("bob"), domain::project::RoleName("Tester"));
  projects.Add(vault);
}

}  // namespace

// canonical() needs an existing path, so it resolves the temporary folder and "base" is appended
// after. The initializers depend on tmp_, base_ and dataDir_ being declared in that order.
Server::Server(std::string dataDir) : base_(fs::canonical(tmp_.Path()) / "base"), dataDir_(base_ / dataDir) {
  platform::testutil::CopyBasePath(base_);
  // The same set-up as vrn's own start, so vrn finds its migrations applied.
  store::InitializeDatabase(dataDir_, base_);
  for (const char* name : {"alice", "bob", "carol"}) addUser(name);
  addProjects();
  Write(ProjectFile("alice", "Shop", "projectimage/image.png", dataDir), "\x89PNG\r\n\x1a\nshop image");
  Write(ProjectFile("alice", kVault, "uploads/1_shot.png", dataDir), "\x89PNG\r\n\x1a\nvault shot");
  Write(ProjectFile("alice", kVault, "uploads/2_page.html", dataDir), "<script>alert(document.cookie)</script>");
}

void Server::SetUp() { start(); }

void Server::Restart() {
  // A failed ASSERT leaves Restart() at once, so no second process is started after a bad
  // shutdown.
  ASSERT_EQ(::kill(vrn_->Pid(), SIGTERM), 0);
  ASSERT_EQ(vrn_->Wait(), 0) << vrn_->Stderr();
  start();
}

void Server::start() {
  port_ = platform::testutil::FreePort();
  const std::vector<std::string> args{
      "--config-path=" + Write("empty.ini", "").string(), "--basepath=" + base_.string(),
      "--data-dir=" + dataDir_.string(), "--host=127.0.0.1", fmt::format("--port={}", port_)};
  vrn_ = std::make_unique<Process>(VRN_BINARY, args, base_);
  ASSERT_TRUE(vrn_->WaitForStderr("Listening on ")) << vrn_->Stderr();
  // vrn logs "Listening on" before it has the port, so the log line alone doesn't prove that a
  // request would be answered.
  ASSERT_TRUE(platform::testutil::WaitForPort(port_)) << vrn_->Stderr();
}

fs::path Server::Write(const std::string& relative, const std::string& content) const {
  return tmp_.Write("base/" + relative, content);
}

std::string ProjectFile(const std::string& owner, const std::string& project, const std::string& file,
                        const std::string& dataDir) {
  return store::storeuploads::ProjectsFolder(dataDir) + "/" + store::storeuploads::Escape(owner) + "/" +
         store::storeuploads::Escape(project) + "/" + file;
}

std::string ProjectFileURL(const std::string& owner, const std::string& project, const std::string& file) {
  // Owner and project are escaped twice: first into the folder name on disk, then for the URL. The
  // file part is appended as given, so it must already be fit for a URL.
  return "/data/projects/" + platform::http::EscapeSegment(store::storeuploads::Escape(owner)) + "/" +
         platform::http::EscapeSegment(store::storeuploads::Escape(project)) + "/" + file;
}

Answer Server::Send(const std::string& method, const std::string& target, const std::vector<std::string>& headers,
                    const std::string& body) const {
  auto a = platform::testutil::Request(port_, method, target, headers, body);
  // A missing answer is recorded as a failure and becomes an empty Answer, so callers can read its
  // fields without a check.
  EXPECT_TRUE(a) << method << " " << target << " got no answer\n" << vrn_->Stderr();
  return a.value_or(Answer{});
}

std::string Server::SendRaw(const std::string& requestLine) const {
  return platform::testutil::RawExchange(
      port_, requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nConnection: close\r\n\r\n");
}

std::string Server::SignIn(const std::string& user) const {
  const auto a = Send("POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                      "inputIdentifier=" + user + "&inputPassword=pw-" + user);
  EXPECT_EQ(a.status, 200) << a.body;
  const std::string cookie = a.Header("set-cookie");
  // Keeps what stands before the first semicolon: "User-Session=x; Path=/" becomes "Cookie:
  // User-Session=x".
  return "Cookie: " + cookie.substr(0, cookie.find(';'));
}

std::string Server::PageTitle(const std::string& body) {
  // The dot matches no line break, so the title must stand on one line; HTML escapes such as &#39;
  // stay in the result.
  static const std::regex title(R"(<h1 class="h3 card-title">(.*)</h1>)");
  std::smatch m;
  return std::regex_search(body, m, title) ? std::string(m[1]) : "";
}

}  // namespace vrn::server
