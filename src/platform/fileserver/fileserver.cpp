#include "platform/fileserver/fileserver.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/http/date.h"
#include "platform/http/sniff.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::fileserver {
namespace {

namespace fs = std::filesystem;

struct Config {
  fs::path root;
  std::string prefix;
  Options options;
};

void notFound(http::Answer& a) { http::WriteError(a, 404, "404 page not found"); }

// The path with every link resolved; none when it does not exist.
std::optional<std::string> realPath(const fs::path& p) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The file below the root that the rest of the request path names: none for
// a forbidden segment. Empty and "." segments name nothing.
std::optional<fs::path> candidate(const fs::path& root, std::string_view rest) {
  fs::path p = root;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg == ".." || seg.find('\0') != std::string_view::npos || seg.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    if (!seg.empty() && seg != ".") p /= std::string(seg);
  }
  return p;
}

// The regular file to serve, resolved and checked against the real root; a
// folder stands for its index.html.
std::optional<std::string> fileToServe(const fs::path& root, const fs::path& wanted) {
  const auto realRoot = realPath(root);
  if (!realRoot) return std::nullopt;
  auto real = realPath(wanted);
  if (!real || (*real != *realRoot && !inside(*real, *realRoot))) return std::nullopt;
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    real = realPath(fs::path(*real) / "index.html");
    if (!real || !inside(*real, *realRoot) || ::stat(real->c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return real;
}

std::string mediaType(std::string_view type) {
  std::string out(type.substr(0, type.find(';')));
  out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}

}  // namespace

void Serve(const fs::path& root, std::string_view rest, const Options& options, http::Answer& a,
           const http::Request& r) {
  if (r.Method() != "GET" && r.Method() != "HEAD") {
    a.Header().Set("Allow", "GET, HEAD");
    return http::WriteError(a, 405, "405 method not allowed");
  }
  const auto wanted = candidate(root, rest);
  const auto file = wanted ? fileToServe(root, *wanted) : std::nullopt;
  if (!file) return notFound(a);

  struct stat st {};
  std::ifstream in(*file, std::ios::binary);
  if (!in || ::stat(file->c_str(), &st) != 0) return notFound(a);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  for (const auto& [name, value] : options.headers.Fields()) a.Header().Add(name, value);
  if (st.st_mtim.tv_sec > 0) {
    const auto modified = timeutil::Time::FromUnix(st.st_mtim.tv_sec);
    a.Header().Set("Last-Modified", http::FormatDate(modified));
    const auto since = http::ParseDate(r.Header().Get("If-Modified-Since").value_or(""));
    if (since && modified <= *since) return a.WriteHeader(304);
  }
  std::string type = TypeByExtension(*file).value_or("");
  if (type.empty()) type = http::DetectContentType(content);
  a.Header().Set("Content-Type", type);
  const auto& inlineTypes = options.inlineTypes;
  if (!inlineTypes.empty() && std::find(inlineTypes.begin(), inlineTypes.end(), mediaType(type)) == inlineTypes.end()) {
    a.Header().Set("Content-Disposition", "attachment");
  }
  a.WriteHeader(200);
  a.Write(content);
}

http::Handler Files(fs::path root, std::string prefix, Options options) {
  auto config = std::make_shared<const Config>(Config{std::move(root), std::move(prefix), std::move(options)});
  return [config](http::Answer& a, http::Request& r) {
    const std::string_view path = r.Path();
    if (!path.starts_with(config->prefix)) return notFound(a);
    Serve(config->root, path.substr(config->prefix.size()), config->options, a, r);
  };
}

}  // namespace vrn::platform::fileserver
