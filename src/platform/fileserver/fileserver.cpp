#include "platform/fileserver/fileserver.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/fileserver/known.h"

#include "platform/http/date.h"
#include "platform/http/sniff.h"
#include "platform/timeutil/time.h"

namespace vrn::platform::fileserver {
namespace {

namespace fs = std::filesystem;

struct Config {
  Config(fs::path r, std::string p, Options o)
      : root(std::move(r)), prefix(std::move(p)), options(std::move(o)), known(1024, options.settle) {}
  fs::path root;
  std::string prefix;
  Options options;
  KnownFiles known;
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

// Writes into out the file below the root that the rest of the request path
// names; false for a forbidden segment. Empty and "." segments name nothing.
bool candidate(std::string& out, const fs::path& root, std::string_view rest) {
  out.assign(root.native());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg == ".." || seg.find('\0') != std::string_view::npos || seg.find('\\') != std::string_view::npos) {
      return false;
    }
    if (seg.empty() || seg == ".") continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += seg;
  }
  return true;
}

// The regular file to serve, resolved and checked against the real root; a
// folder stands for its index.html.
struct Resolved {
  std::string path;
  bool index = false;  // the file is a folder's index.html
};

std::optional<Resolved> fileToServe(const fs::path& root, const fs::path& wanted) {
  const auto realRoot = realPath(root);
  if (!realRoot) return std::nullopt;
  auto real = realPath(wanted);
  if (!real || (*real != *realRoot && !inside(*real, *realRoot))) return std::nullopt;
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return std::nullopt;
  const bool index = S_ISDIR(st.st_mode);
  if (index) {
    real = realPath(fs::path(*real) / "index.html");
    if (!real || !inside(*real, *realRoot) || ::stat(real->c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return Resolved{std::move(*real), index};
}

std::string mediaType(std::string_view type) {
  std::string out(type.substr(0, type.find(';')));
  out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}

// The file that wanted names below the root, opened, with what its answers
// carry; none when there is nothing to serve.
std::shared_ptr<const KnownFile> look(const fs::path& root, const std::string& wanted, bool& index) {
  const auto resolved = fileToServe(root, wanted);
  if (!resolved) return nullptr;
  auto file = http::BodyFile::Open(resolved->path);
  if (!file) return nullptr;
  auto known = std::make_shared<KnownFile>();
  known->type = TypeByExtension(resolved->path).value_or("");
  if (known->type.empty()) known->type = http::DetectContentType(file->Prefix());
  known->mediaType = mediaType(known->type);
  if (const auto seconds = file->Status().st_mtim.tv_sec; seconds > 0) {
    known->lastModified = http::FormatDate(timeutil::Time::FromUnix(seconds));
  }
  known->file = std::move(file);
  index = resolved->index;
  return known;
}

void answerWith(const KnownFile& known, const Options& options, http::Answer& a, const http::Request& r) {
  for (const auto& [name, value] : options.headers.Fields()) a.Header().Add(name, value);
  if (!known.lastModified.empty()) {
    a.Header().Set("Last-Modified", known.lastModified);
    if (const auto sent = r.Header().Get("If-Modified-Since")) {
      const auto since = http::ParseDate(*sent);
      if (since && timeutil::Time::FromUnix(known.file->Status().st_mtim.tv_sec) <= *since) return a.WriteHeader(304);
    }
  }
  a.Header().Set("Content-Type", known.type);
  const auto& inlineTypes = options.inlineTypes;
  if (!inlineTypes.empty() && std::find(inlineTypes.begin(), inlineTypes.end(), known.mediaType) == inlineTypes.end()) {
    a.Header().Set("Content-Disposition", "attachment");
  }
  a.SendFile(known.file);
}

// Serve, with a table of the files already served when there is one.
void serve(const fs::path& root, std::string_view rest, const Options& options, KnownFiles* known, http::Answer& a,
           const http::Request& r) {
  if (r.Method() != "GET" && r.Method() != "HEAD") {
    a.Header().Set("Allow", "GET, HEAD");
    return http::WriteError(a, 405, "405 method not allowed");
  }
  thread_local std::string wanted;  // no allocation per request once it has grown
  if (!candidate(wanted, root, rest)) return notFound(a);
  if (known) {
    if (const auto found = known->Find(wanted)) return answerWith(*found, options, a, r);
  }
  bool index = false;
  const auto file = look(root, wanted, index);
  if (!file) return notFound(a);
  // A folder's answer is its index.html, whose status the folder's path does not show.
  if (known && !index) known->Learn(wanted, file);
  answerWith(*file, options, a, r);
}

}  // namespace

void Serve(const fs::path& root, std::string_view rest, const Options& options, http::Answer& a,
           const http::Request& r) {
  serve(root, rest, options, nullptr, a, r);
}

http::Handler Files(fs::path root, std::string prefix, Options options) {
  auto config = std::make_shared<Config>(std::move(root), std::move(prefix), std::move(options));
  return [config](http::Answer& a, http::Request& r) {
    const std::string_view path = r.Path();
    if (!path.starts_with(config->prefix)) return notFound(a);
    serve(config->root, path.substr(config->prefix.size()), config->options, &config->known, a, r);
  };
}

}  // namespace vrn::platform::fileserver
