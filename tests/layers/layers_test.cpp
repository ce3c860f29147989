/*
 * Tests the layer checker by running it on small source trees written to disk, then on the
 * project's own tree. A constant tree without faults is the shared base; a planted case lays its
 * changed files over a copy of it, and the complete list of faults that comes back is compared
 * with the expected one. The first test plants forbidden include edges, the second plants DEPS and
 * TEST_DEPS lists that disagree with the includes. The planted cases depend on the base tree
 * staying free of faults, since a fault there would turn up in their results too.
 */
#include "layers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::tests::layers {
namespace {

using Tree = std::map<std::string, std::string>;

// A small tree that holds: each layer includes only what it may, and every
// list names exactly what its files include. store/test_database.h is
// reached from a test only, so its include of testutil is a test's.
const Tree kSound = {
    {"src/platform/text/CMakeLists.txt", "vrn_package()\n"},
    {"src/platform/text/text.h", ""},
    {"src/platform/text/text.cpp", "#include \"platform/text/text.h\"\n"},
    {"src/platform/testutil/CMakeLists.txt", "vrn_package()\n"},
    {"src/platform/testutil/testutil.h", ""},
    {"src/web/errors/CMakeLists.txt", "vrn_package(DEPS platform/text)\n"},
    {"src/web/errors/errors.h", "#include \"platform/text/text.h\"\n"},
    {"src/domain/user/CMakeLists.txt", "vrn_package(DEPS platform/text web/errors LIBS fmt::fmt)\n"},
    {"src/domain/user/user.h", "#include \"platform/text/text.h\"\n"},
    {"src/domain/user/user.cpp", "#include \"domain/user/user.h\"\n#include \"web/errors/errors.h\"\n"},
    {"src/store/CMakeLists.txt",
     "# the users\nvrn_package(DEPS domain/user\n            TEST_DEPS platform/testutil)\n"},
    {"src/store/users.h", "#include \"domain/user/user.h\"\n"},
    {"src/store/users.cpp", "#include \"store/users.h\"\n"},
    {"src/store/test_database.h", "#include \"platform/testutil/testutil.h\"\n"},
    {"src/store/users_test.cpp", "#include \"store/test_database.h\"\n#include \"store/users.h\"\n"},
    {"src/web/handler/CMakeLists.txt", "vrn_package(DEPS domain/user)\n"},
    {"src/web/handler/page.h", "#include \"domain/user/user.h\"\n"},
    {"src/web/handler/page.cpp", "#include \"web/handler/page.h\"\n"},
    {"src/web/handler/testing_pages.h", "#include \"domain/user/user.h\"\n"},
    {"src/web/handler/testing_pages.cpp", "#include \"web/handler/testing_pages.h\"\n"},
    {"src/web/handler/signin/CMakeLists.txt", "vrn_package(DEPS web/handler)\n"},
    {"src/web/handler/signin/signin.cpp", "#include \"web/handler/page.h\"\n"},
    {"src/web/sessions/CMakeLists.txt", "vrn_package(DEPS domain/user)\n"},
    {"src/web/sessions/sessions.cpp", "#include \"domain/user/user.h\"\n"},
    {"src/web/routing/CMakeLists.txt", "vrn_package(DEPS store web/handler web/sessions)\n"},
    {"src/web/routing/routing.h", ""},
    {"src/web/routing/routing.cpp",
     "#include \"store/users.h\"\n#include \"web/handler/page.h\"\n#include \"web/sessions/sessions.h\"\n"},
    {"src/web/sessions/sessions.h", ""},
    {"src/cmd/vrn/CMakeLists.txt", "vrn_program(NAME vrn DEPS web/routing)\n"},
    {"src/cmd/vrn/main.cpp", "#include \"web/routing/routing.h\"\n"},
};

// Overlays the changes on the sound tree and runs the real checker on the result. The paths are
// relative to the root and must start with src/, because Check walks only root/src. A change can
// add a file or replace one, but has no way to remove one.
std::vector<std::string> checkTree(const Tree& changes) {
  Tree tree = kSound;
  // Assignment through operator[] replaces the whole content where the path already exists; insert
  // would keep the sound version and lose the plant. A planted file therefore has to repeat the
  // sound lines it still needs, such as the other names in a DEPS list.
  for (const auto& [path, content] : changes) tree[path] = content;
  // A new directory for each call, so that files added by one plant cannot turn up in the tree of
  // the next.
  const platform::testutil::TempDir dir;
  for (const auto& [path, content] : tree) dir.Write(path, content);
  // Check reads the files during this call and returns plain strings, so the result does not
  // depend on dir, which is destroyed on return.
  return Check(dir.Path());
}

// A change planted into the sound tree, and the faults it must raise.
struct Plant {
  // Shown with a failed comparison, to tell which plant of the table it came from.
  std::string name;
  // Only the files that differ from kSound; an empty map leaves the sound tree as it is.
  Tree files;
  // The complete list in the order Check writes it: edge faults first, by file path and then by
  // the order of the includes in the file, followed by list faults by package name. Edge faults
  // print paths with src/ in front, list faults print package names without it.
  std::vector<std::string> want;
};

// Plants are independent of one another: each starts again from kSound.
void expectFaults(const std::vector<Plant>& plants) {
  for (const auto& p : plants) {
    SCOPED_TRACE(p.name);
    // Whole vectors are compared, so an extra fault or another order fails as well as a missing
    // one. EXPECT rather than ASSERT lets the remaining plants run after a failure.
    EXPECT_EQ(checkTree(p.files), p.want);
  }
}

// Where a plant adds an include of another package, it also names that package in DEPS or
// TEST_DEPS. Without that, checkLists would add a fault of its own and the expected list would no
// longer hold the edge faults alone.
TEST(Layers, ForbiddenIncludesAreFound) {
  // The first entry plants nothing and wants nothing, which proves the base tree itself. The
  // signin case shows that edge rules bind test files too: naming store in TEST_DEPS satisfies the
  // lists, yet the include is still a fault.
  expectFaults({
      {"sound tree", {}, {}},
      {"platform reaching the domain",
       {{"src/platform/text/CMakeLists.txt", "vrn_package(DEPS domain/user)\n"},
        {"src/platform/text/text.cpp", "#include \"domain/user/user.h\"\n"}},
       {"src/platform/text/text.cpp includes domain/user/user.h: platform knows nothing of the system"}},
      {"the failure vocabulary reaching the web frame",
       {{"src/failure/CMakeLists.txt", "vrn_package(DEPS platform/text web/errors)\n"},
        {"src/failure/failure.h", "#include \"platform/text/text.h\"\n#include \"web/errors/errors.h\"\n"},
        {"src/failure/failure.cpp", "#include \"failure/failure.h\"\n"}},
       {"src/failure/failure.h includes web/errors/errors.h: the failure vocabulary stands below all that raise or "
        "answer it"}},
      {"a store interface reaching the store",
       {{"src/ports/CMakeLists.txt", "vrn_package(DEPS domain/user store)\n"},
        {"src/ports/users.h", "#include \"domain/user/user.h\"\n#include \"store/users.h\"\n"},
        {"src/web/handler/page.cpp", "#include \"web/handler/page.h\"\n#include \"ports/users.h\"\n"},
        {"src/web/handler/CMakeLists.txt", "vrn_package(DEPS domain/user ports)\n"}},
       {"src/ports/users.h includes store/users.h: the store interfaces stand below the stores and the web, on the "
        "domain alone"}},
      {"store reaching the web",
       {{"src/store/CMakeLists.txt", "vrn_package(DEPS domain/user web/errors TEST_DEPS platform/testutil)\n"},
        {"src/store/users.cpp", "#include \"store/users.h\"\n#include \"web/errors/errors.h\"\n"}},
       {"src/store/users.cpp includes web/errors/errors.h: stores know nothing of the web"}},
      {"domain reaching a handler",
       {{"src/domain/user/CMakeLists.txt", "vrn_package(DEPS platform/text web/errors web/handler)\n"},
        {"src/domain/user/user.cpp",
         "#include \"web/errors/errors.h\"\n#include \"domain/user/user.h\"\n#include \"web/handler/page.h\"\n"}},
       {"src/domain/user/user.cpp includes web/handler/page.h: the domain reaches the web only for its handler "
        "errors"}},
      {"a handler's test reaching a store",
       {{"src/web/handler/signin/CMakeLists.txt", "vrn_package(DEPS web/handler TEST_DEPS store)\n"},
        {"src/web/handler/signin/signin_test.cpp", "#include \"store/users.h\"\n"}},
       {"src/web/handler/signin/signin_test.cpp includes store/users.h: handlers reach stores only through the "
        "interfaces they declare"}},
      {"sessions reaching the route table and a handler",
       {{"src/web/sessions/CMakeLists.txt", "vrn_package(DEPS domain/user web/handler web/routing)\n"},
        {"src/web/sessions/sessions.cpp",
         "#include \"domain/user/user.h\"\n#include \"web/handler/page.h\"\n#include \"web/routing/routing.h\"\n"}},
       {"src/web/sessions/sessions.cpp includes web/handler/page.h: the session store knows no handler",
        "src/web/sessions/sessions.cpp includes web/routing/routing.h: only the program wires the route table"}},
      {"a library file reaching test support and the harness",
       {{"src/web/handler/CMakeLists.txt", "vrn_package(DEPS domain/user web/handlertest)\n"},
        {"src/web/handlertest/CMakeLists.txt", "vrn_package()\n"},
        {"src/web/handlertest/site.h", ""},
        {"src/web/handler/page.cpp",
         "#include \"web/handler/page.h\"\n#include \"web/handler/testing_pages.h\"\n"
         "#include \"web/handlertest/site.h\"\n"}},
       {"src/web/handler/page.cpp includes web/handler/testing_pages.h: the product holds no test support",
        "src/web/handler/page.cpp includes web/handlertest/site.h: the product holds no test support"}},
  });
}

// These plants cross no forbidden edge, so the faults come from checkLists alone.
TEST(Layers, ListsThatDisagreeWithTheIncludesAreFound) {
  // One change can raise two faults. When store/users.cpp includes store/test_database.h, that
  // header becomes a library file, so its include of platform/testutil counts against DEPS, which
  // lacks it, and no longer counts as a test's use, which leaves the TEST_DEPS entry unused. A
  // name in both lists raises just the one fault, because the check for an unused TEST_DEPS entry
  // is then skipped.
  expectFaults({
      {"an include the list does not name",
       {{"src/store/users.cpp", "#include \"store/users.h\"\n#include \"platform/text/text.h\"\n"}},
       {"store: includes platform/text without naming it in DEPS"}},
      {"a dependency nothing includes",
       {{"src/web/handler/CMakeLists.txt", "vrn_package(DEPS domain/user platform/text)\n"}},
       {"web/handler: names platform/text in DEPS, but no library file includes it"}},
      {"a dependency only the tests include",
       {{"src/web/sessions/CMakeLists.txt", "vrn_package(DEPS domain/user platform/testutil)\n"},
        {"src/web/sessions/sessions_test.cpp", "#include \"platform/testutil/testutil.h\"\n"}},
       {"web/sessions: names platform/testutil in DEPS, but no library file includes it"}},
      {"a library file reaching a test header",
       {{"src/store/users.cpp", "#include \"store/users.h\"\n#include \"store/test_database.h\"\n"}},
       {"store: includes platform/testutil without naming it in DEPS",
        "store: names platform/testutil in TEST_DEPS, but no test file includes it"}},
      {"a test's include the lists do not name",
       {{"src/web/handler/page_test.cpp", "#include \"platform/testutil/testutil.h\"\n"}},
       {"web/handler: tests include platform/testutil without naming it in DEPS or TEST_DEPS"}},
      {"a test dependency no test includes",
       {{"src/store/test_database.h", "#include \"store/users.h\"\n"}},
       {"store: names platform/testutil in TEST_DEPS, but no test file includes it"}},
      {"test support's include the lists do not name",
       {{"src/web/handler/testing_pages.cpp",
         "#include \"web/handler/testing_pages.h\"\n#include \"platform/testutil/testutil.h\"\n"}},
       {"web/handler: tests include platform/testutil without naming it in DEPS or TEST_DEPS"}},
      {"a test dependency the library already names",
       {{"src/web/handler/CMakeLists.txt", "vrn_package(DEPS domain/user TEST_DEPS domain/user)\n"}},
       {"web/handler: names domain/user in both DEPS and TEST_DEPS"}},
  });
}

// Applies the rules to the real sources, so a forbidden include or a stale list in the project
// fails here.
TEST(Layers, SourceTreeHolds) {
  // ADD_FAILURE does not end the test, so one run reports all the faults. A root without a src
  // folder makes the directory walk throw instead of passing as an empty list.
  for (const auto& fault : Check(platform::testutil::SourceDir())) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace vrn::tests::layers
