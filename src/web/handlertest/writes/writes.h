#pragma once
// For the tests of the test writes only: a site over a real database with
// three projects of olivia (Public, Internal, Private), each with the labels
// smoke and ui, the SUT versions v1 (x, y) and v2 (no variants), mia as
// manager and theo as tester; nora and root (an administrator) are no
// members. Each project holds the case Login in two versions, the case
// Logout, and the sequences Checkout (of Login) and Other.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handlertest::writes {

namespace test = domain::test;
using platform::http::Headers;
using platform::http::Result;

inline constexpr char kPassword[] = "a password";
inline constexpr std::array<const char*, 3> kProjects = {"Public", "Internal", "Private"};
inline const std::vector<std::string> kUsers = {"olivia", "mia", "theo", "nora", "root"};

inline domain::project::Version sut(const std::string& name, const std::vector<std::string>& variants) {
  domain::project::Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(domain::project::Variant{n});
  return v;
}

inline domain::id::ProjectID projectID(const std::string& project) {
  return domain::id::ProjectID(domain::id::ActorID("olivia"), project);
}
inline domain::id::TestID caseID(const std::string& project, const std::string& name) {
  return domain::id::TestID(projectID(project), name, true);
}
inline domain::id::TestID sequenceID(const std::string& project, const std::string& name) {
  return domain::id::TestID(projectID(project), name, false);
}

// The content of Login's version 2 as the case form sends it: the "Data"
// of an edit that changes nothing.
inline constexpr char kLoginData[] =
    R"({"InputTestCaseName":"Login","InputTestCaseDescription":"Login 2","InputTestCasePreconditions":["An account"],)"
    R"("InputTestCaseLabels":[],"InputHours":1,"InputMinutes":30,)"
    R"("InputTestCaseSUTVersions":{"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":"y"}]}},)"
    R"("InputSteps":[{"ID":1,"Actual":"Open","Expected":"Opens"},{"ID":2,"Actual":"Sign in","Expected":"Signed in"}]})";

// Runs f(0) to f(n - 1) on threads of their own, released together so that
// their requests overlap.
inline void AtOnce(int n, const std::function<void(int)>& f) {
  std::atomic<int> ready = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < n) std::this_thread::yield();
      f(i);
    });
  }
  for (auto& t : threads) t.join();
}

// Holds each caller of Arrive until n callers got there, so that n
// requests whose hook (handlertest::Site::BeforeNameWrites) arrives here
// have all passed their own checks before any of them writes. A caller
// waits ten seconds at most, so that a request that never gets there
// fails the test rather than hangs it.
class Meeting {
 public:
  explicit Meeting(int n) : left_(n) {}
  void Arrive() {
    std::unique_lock lock(mu_);
    if (--left_ <= 0) {
      all_.notify_all();
      return;
    }
    EXPECT_TRUE(all_.wait_for(lock, std::chrono::seconds(10), [&] { return left_ <= 0; }))
        << "not every request reached its write";
  }

 private:
  std::mutex mu_;
  std::condition_variable all_;
  int left_;
};

class WritesSite {
 public:
  WritesSite() {
    handlertest::PageBasePath();
    for (const auto& name : kUsers) {
      site_.AddUser(domain::user::New("Writer " + name, name, name + "@example.org", name == "root"), kPassword);
    }
    addProject("Public", domain::visibility::Public);
    addProject("Internal", domain::visibility::Internal);
    addProject("Private", domain::visibility::Private);
  }

  // The session cookie of the user, signed in on first use; none for "".
  Headers session(const std::string& user) {
    if (user.empty()) return {};
    auto it = cookies_.find(user);
    if (it == cookies_.end()) {
      const Result in = site_.Serve("POST", "/signin", handlertest::Form(),
                                    "inputIdentifier=" + user + "&inputPassword=" + kPassword)
                            .answer;
      EXPECT_EQ(in.status, 200) << in.body;
      const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
      it = cookies_.emplace(user, cookie.substr(0, cookie.find(';'))).first;
    }
    return Headers{{"Cookie", it->second}};
  }

  // A same-site request of the user ("" a visitor) with the body of the type.
  Headers headers(const std::string& user, const std::string& contentType) {
    Headers h = session(user);
    h.Add("Host", "vrn.test");
    h.Add("Content-Type", contentType);
    return h;
  }
  handlertest::Outcome json(const std::string& user, const std::string& method, const std::string& target,
                            const std::string& body) {
    return site_.Serve(method, target, headers(user, "application/json"), body);
  }
  handlertest::Outcome form(const std::string& user, const std::string& method, const std::string& target,
                            const std::string& body) {
    return site_.Serve(method, target, headers(user, "application/x-www-form-urlencoded"), body);
  }

  std::optional<test::Case> storedCase(const std::string& project, const std::string& name) {
    return site_.Stores().cases.Get(caseID(project, name));
  }
  std::optional<test::Sequence> storedSequence(const std::string& project, const std::string& name) {
    return site_.Stores().sequences.Get(sequenceID(project, name));
  }

  handlertest::Site& site() { return site_; }

  // One more project as the three, for a test that needs fresh tests.
  void addProject(const std::string& name, domain::visibility::Visibility vis = domain::visibility::Public) {
    auto p = domain::project::NewProject(name, domain::id::ActorID("olivia"), "A project", vis);
    p.EditVersions() = {{"v1", sut("v1", {"x", "y"})}, {"v2", sut("v2", {})}};
    p.EditLabels() = {{"smoke", "Runs on every build", "ff0000"}, {"ui", "The surface", "007bff"}};
    p.AddMember(domain::id::ActorID("olivia"), domain::project::RoleName("Owner"));
    p.AddMember(domain::id::ActorID("mia"), domain::project::RoleName("Manager"));
    p.AddMember(domain::id::ActorID("theo"), domain::project::RoleName("Tester"));
    site_.AddProject(p);

    test::Case login;
    login.Name = "Login";
    login.Project = p.ID();
    login.Labels = {p.Labels()[0]};
    for (int nr = 2; nr >= 1; --nr) {
      test::CaseVersion v = test::NewTestCaseVersion(nr, false, "version " + std::to_string(nr),
                                                     "Login " + std::to_string(nr), {{0, 0, "An account"}},
                                                     {{"v1", sut("v1", {"x", "y"})}},
                                                     domain::duration::NewDuration(1, 30, 0), login.ID());
      v.Steps = {{"Open", "Opens", 1}, {"Sign in", "Signed in", 2}};
      login.TestCaseVersions.push_back(v);
    }
    site_.AddCase(login);
    test::Case logout;
    logout.Name = "Logout";
    logout.Project = p.ID();
    logout.TestCaseVersions.push_back(test::NewTestCaseVersion(1, false, "first", "Logout 1", {}, {},
                                                               domain::duration::Hour, logout.ID()));
    site_.AddCase(logout);

    test::Sequence checkout = test::NewTestSequence("Checkout", "Buy", {}, {}, {login}, p.ID());
    site_.AddSequence(checkout);
    test::Sequence other = test::NewTestSequence("Other", "", {}, {}, {}, p.ID());
    site_.AddSequence(other);
  }


 private:
  handlertest::Site site_;
  std::map<std::string, std::string> cookies_;
};

}  // namespace vrn::web::handlertest::writes
