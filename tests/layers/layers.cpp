#include "layers.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace vrn::tests::layers {

namespace fs = std::filesystem;

namespace {

struct Package {
  std::set<std::string> deps;
  std::set<std::string> testDeps;
};

struct File {
  std::string package;
  std::vector<std::string> includes;  // as written, relative to src/
  bool library = false;
};

using Packages = std::map<std::string, Package>;
using Files = std::map<std::string, File>;

bool within(std::string_view package, std::string_view area) {
  return package == area || (package.starts_with(area) && package.size() > area.size() &&
                             package[area.size()] == '/');
}

// The edges the layering forbids: platform ← failure ← web/errors,
// web/templates ← domain ← store, with the handlers on top and only cmd
// wiring them (and the handler test harness, which serves requests through
// the real route table). The failure vocabulary is what the stores and the
// domain raise and the web frame answers, so it stands below all of them;
// the interfaces through which the web reaches the stores (ports) stand on
// the domain, so that each store meets them itself.
struct Rule {
  bool (*forbids)(std::string_view from, std::string_view to);
  std::string_view why;
};

const Rule kRules[] = {
    {[](std::string_view from, std::string_view to) { return within(from, "platform") && !within(to, "platform"); },
     "platform knows nothing of the system"},
    {[](std::string_view from, std::string_view to) { return within(from, "failure") && !within(to, "platform"); },
     "the failure vocabulary stands below all that raise or answer it"},
    {[](std::string_view from, std::string_view to) { return within(from, "store") && within(to, "web"); },
     "stores know nothing of the web"},
    {[](std::string_view from, std::string_view to) {
       return within(from, "ports") && !within(to, "domain") && !within(to, "failure") && !within(to, "platform");
     },
     "the store interfaces stand below the stores and the web, on the domain alone"},
    {[](std::string_view from, std::string_view to) {
       return within(from, "domain") && within(to, "web") && to != "web/errors";
     },
     "the domain reaches the web only for its handler errors"},
    {[](std::string_view from, std::string_view to) { return within(from, "web/handler") && within(to, "store"); },
     "handlers reach stores only through the interfaces they declare"},
    {[](std::string_view from, std::string_view to) {
       return !within(from, "cmd") && from != "web/handlertest" && to == "web/routing";
     },
     "only the program wires the route table"},
    {[](std::string_view from, std::string_view to) { return from == "web/sessions" && within(to, "web/handler"); },
     "the session store knows no handler"},
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lists of the package's vrn_package or vrn_program call.
Package readLists(const std::string& cmake) {
  static const std::regex comment("#[^\n]*");
  static const std::regex call(R"(vrn_(?:package|program)\s*\(([^)]*)\))");
  const std::string text = std::regex_replace(cmake, comment, "");
  Package p;
  std::smatch m;
  if (!std::regex_search(text, m, call)) return p;
  std::istringstream words(m[1].str());
  std::set<std::string>* into = nullptr;
  for (std::string w; words >> w;) {
    if (w == "DEPS") {
      into = &p.deps;
    } else if (w == "TEST_DEPS") {
      into = &p.testDeps;
    } else if (w == "LIBS" || w == "TEST_LIBS" || w == "NAME") {
      into = nullptr;
    } else if (into) {
      into->insert(w);
    }
  }
  return p;
}

std::string slashed(const fs::path& p) { return p.generic_string(); }

// The package a path below src/ belongs to: its nearest folder that is one.
std::string packageOf(const Packages& packages, fs::path path) {
  for (path = path.parent_path(); !path.empty(); path = path.parent_path())
    if (packages.contains(slashed(path))) return slashed(path);
  return "";
}

std::vector<std::string> includesOf(const std::string& source) {
  static const std::regex include(R"(^[ \t]*#[ \t]*include[ \t]*"([^"]+)\")", std::regex::multiline);
  std::vector<std::string> r;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), include); it != std::sregex_iterator(); ++it)
    r.push_back((*it)[1].str());
  return r;
}

bool isTest(const std::string& path) { return path.ends_with("_test.cpp"); }

// The handler test harness is test code that other packages' tests link: its
// files are a test's, and its lists name what its files include.
constexpr std::string_view kHarness = "web/handlertest/";
bool inHarness(const std::string& path) { return path.starts_with(kHarness); }

// Test support beside a package's code: testing_*.cpp and the headers
// testing_*.h and *_testing.h. The package rule builds it only into a
// library that tests link.
bool isSupport(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::string stem = fs::path(path).stem().string();
  return name.starts_with("testing_") || stem.ends_with("_testing");
}

void markLibraryFiles(Files& files) {
  std::vector<std::string> todo;
  for (auto& [path, f] : files)
    if (path.ends_with(".cpp") && !isTest(path) && !inHarness(path) && !isSupport(path)) {
      f.library = true;
      todo.push_back(path);
    }
  while (!todo.empty()) {
    const std::string path = todo.back();
    todo.pop_back();
    for (const auto& inc : files.at(path).includes) {
      auto it = files.find(inc);
      if (it == files.end() || it->second.library) continue;
      it->second.library = true;
      todo.push_back(inc);
    }
  }
}

void checkEdges(const Packages& packages, const Files& files, std::vector<std::string>& out) {
  for (const auto& [path, f] : files)
    for (const auto& inc : f.includes) {
      if (f.library && (isSupport(inc) || inHarness(inc)))
        out.push_back(fmt::format("src/{} includes {}: the product holds no test support", path, inc));
      const std::string to = packageOf(packages, inc);
      if (to.empty() || to == f.package) continue;
      for (const Rule& rule : kRules)
        if (rule.forbids(f.package, to)) out.push_back(fmt::format("src/{} includes {}: {}", path, inc, rule.why));
    }
}

// The packages that a test file needs: what it includes, and what the test
// files it reaches include in turn, for a test header of another package
// (a test database, say) is compiled and linked with the test that uses it.
// What that package's library brings along is not needed again.
std::set<std::string> testUsesOf(const Packages& packages, const Files& files, const std::string& test) {
  const std::string& own = files.at(test).package;
  std::set<std::string> uses, seen{test};
  std::vector<std::string> todo{test};
  while (!todo.empty()) {
    const File& f = files.at(todo.back());
    todo.pop_back();
    for (const auto& inc : f.includes) {
      const std::string to = packageOf(packages, inc);
      if (f.package == own || !packages.at(f.package).deps.contains(to)) uses.insert(to);
      auto it = files.find(inc);
      if (it != files.end() && !it->second.library && !inHarness(inc) && seen.insert(inc).second)
        todo.push_back(inc);
    }
  }
  return uses;
}

void checkLists(const Packages& packages, const Files& files, std::vector<std::string>& out) {
  std::map<std::string, std::set<std::string>> libraryUses, testUses;
  for (const auto& [path, f] : files) {
    if (f.library || inHarness(path)) {
      for (const auto& inc : f.includes) libraryUses[f.package].insert(packageOf(packages, inc));
    } else {
      testUses[f.package].merge(testUsesOf(packages, files, path));
    }
  }
  for (auto* uses : {&libraryUses, &testUses})
    for (auto& [name, used] : *uses) {
      used.erase(name);
      used.erase("");
    }
  for (const auto& [name, p] : packages) {
    const auto& lib = libraryUses[name];
    const auto& tests = testUses[name];
    for (const auto& q : lib)
      if (!p.deps.contains(q)) out.push_back(fmt::format("{}: includes {} without naming it in DEPS", name, q));
    for (const auto& q : p.deps)
      if (!lib.contains(q))
        out.push_back(fmt::format("{}: names {} in DEPS, but no library file includes it", name, q));
    for (const auto& q : tests)
      if (!p.deps.contains(q) && !p.testDeps.contains(q))
        out.push_back(fmt::format("{}: tests include {} without naming it in DEPS or TEST_DEPS", name, q));
    for (const auto& q : p.testDeps) {
      if (p.deps.contains(q))
        out.push_back(fmt::format("{}: names {} in both DEPS and TEST_DEPS", name, q));
      else if (!tests.contains(q))
        out.push_back(fmt::format("{}: names {} in TEST_DEPS, but no test file includes it", name, q));
    }
  }
}

}  // namespace

std::vector<std::string> Check(const fs::path& root) {
  const fs::path src = root / "src";
  Packages packages;
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file() && e.path().filename() == "CMakeLists.txt")
      packages.emplace(slashed(fs::relative(e.path().parent_path(), src)), readLists(readFile(e.path())));

  Files files;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const fs::path rel = fs::relative(e.path(), src);
    files.emplace(slashed(rel), File{.package = packageOf(packages, rel), .includes = includesOf(readFile(e.path()))});
  }
  markLibraryFiles(files);

  std::vector<std::string> out;
  checkEdges(packages, files, out);
  checkLists(packages, files, out);
  return out;
}

}  // namespace vrn::tests::layers
