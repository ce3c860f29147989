/*
 * Keeps routes in a tree of path segments and searches it by method and path. Add parses a
 * pattern, walks or creates one node per segment and stores the route on the last. Find sets a
 * trailing slash aside and lets visit descend, trying fixed segments, then the parameter, then the
 * catch-all, and stepping back when a branch has no route for the method. Find takes no lock, so
 * routes must be added before serving starts.
 */
#include "platform/router/tree.h"

#include <fmt/format.h>

#include "platform/abort/abort.h"

namespace vrn::platform::router {
namespace {

struct Pattern {
  std::vector<std::string> segments;  // ":name" and "*" as written
  bool slash = false;
};

Pattern parsePattern(std::string_view path) {
  if (path.empty() || path.front() != '/') abort::Throw(fmt::format("Path {} must start with slash", path));
  Pattern p;
  // "/" has no segments and leaves slash false; its routes sit on the root.
  if (path == "/") return p;
  if (path.back() == '/') {
    p.slash = true;
    path.remove_suffix(1);
  }
  // Taken after the trailing slash is removed, so "/a//b/" is reported as "/a//b".
  const std::string_view full = path;
  path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view seg = path.substr(0, slash);
    if (seg.empty()) abort::Throw(fmt::format("Path {} has an empty segment", full));
    if (seg == ":") abort::Throw(fmt::format("Path {}: a parameter needs a name", full));
    if (seg == "*" && (slash != std::string_view::npos || p.slash)) {
      abort::Throw(fmt::format("Path {}: * must be the last segment", full));
    }
    p.segments.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return p;
}

struct Search {
  std::string_view method;
  std::string_view full;  // the whole path, trailing slash included
  Match& match;
};

const Route* visit(const Node& node, std::string_view rest, Search& s);

// A catch-all takes everything after the slash that follows the consumed part,
// and only when such a slash is there ("/static/" matches "/static/*", "/static" does not).
const Route* tryCatchAll(const Node& node, std::string_view rest, Search& s) {
  // Works only while rest points into full, even when it is empty. For "/static/" rest is empty at
  // offset 7, where full still has its slash, so the value is "".
  const auto consumed = static_cast<std::size_t>(rest.data() - s.full.data());
  if (consumed >= s.full.size() || s.full[consumed] != '/') return nullptr;
  if (s.match.valueCount == kMaxParams) return nullptr;
  s.match.values[s.match.valueCount++] = s.full.substr(consumed + 1);
  // Set even if the method has no route here, so the caller can tell a wrong method from an
  // unknown path. The first such node is kept through backtracking.
  if (!s.match.pathNode) s.match.pathNode = &node;
  if (const Route* r = node.RouteFor(s.method)) {
    s.match.node = &node;
    return r;
  }
  --s.match.valueCount;
  return nullptr;
}

// rest is the unmatched part of the path: empty, or a '/' and more.
const Route* visit(const Node& node, std::string_view rest, Search& s) {
  if (rest.empty()) {
    if (!node.routes.empty()) {
      if (!s.match.pathNode) s.match.pathNode = &node;
      if (const Route* r = node.RouteFor(s.method)) {
        s.match.node = &node;
        return r;
      }
    }
    return node.catchAll ? tryCatchAll(*node.catchAll, rest, s) : nullptr;
  }
  const std::size_t end = rest.find('/', 1);
  const std::string_view seg = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  // At the last segment this is an empty view at the end of rest, not a default one, because
  // tryCatchAll computes an offset from its pointer. "/a/b" splits into "a" and "/b", then into
  // "b" and the empty end.
  const std::string_view after = end == std::string_view::npos ? rest.substr(rest.size()) : rest.substr(end);
  for (const auto& child : node.fixed) {
    if (child->segment == seg) {
      if (const Route* r = visit(*child, after, s)) return r;
      // Add keeps fixed segments unique under a node, so no later child can match; the parameter
      // is next.
      break;
    }
  }
  if (node.param && !seg.empty() && s.match.valueCount < kMaxParams) {
    s.match.values[s.match.valueCount++] = seg;
    if (const Route* r = visit(*node.param, after, s)) return r;
    // Gives back the slot, so that the next branch does not see the value of a failed one.
    --s.match.valueCount;
  }
  return node.catchAll ? tryCatchAll(*node.catchAll, rest, s) : nullptr;
}

}  // namespace

const Route* Node::RouteFor(std::string_view method) const {
  const Route* get = nullptr;
  for (const auto& [m, route] : routes) {
    // An exact match returns at once, so a registered HEAD route wins over GET.
    if (m == method) return &route;
    if (m == "GET") get = &route;
  }
  return method == "HEAD" ? get : nullptr;
}

void Tree::Add(std::string_view method, std::string_view path, http::Handler handler) {
  const Pattern pattern = parsePattern(path);
  if (serving) abort::Throw(fmt::format("Route {} {} added after the router began serving", method, path));
  Node* node = &root_;
  Route route{std::move(handler), {}};
  for (const auto& seg : pattern.segments) {
    if (seg == "*") {
      if (!node->catchAll) {
        node->catchAll = std::make_unique<Node>();
        node->catchAll->isCatchAll = true;
      }
      node = node->catchAll.get();
      route.paramNames.emplace_back("*");
    } else if (seg.front() == ':') {
      if (!node->param) node->param = std::make_unique<Node>();
      node = node->param.get();
      route.paramNames.push_back(seg.substr(1));
    } else {
      Node* next = nullptr;
      for (const auto& child : node->fixed) {
        if (child->segment == seg) next = child.get();
      }
      if (!next) {
        node->fixed.push_back(std::make_unique<Node>());
        next = node->fixed.back().get();
        next->segment = seg;
      }
      node = next;
    }
  }
  // Match has room for kMaxParams values and visit stops there, so a longer route could never be
  // found. A catch-all counts as one.
  if (route.paramNames.size() > kMaxParams) abort::Throw(fmt::format("Path {} has too many parameters", path));
  for (const auto& existing : node->routes) {
    if (existing.first == method) abort::Throw(fmt::format("{} already handles {}", path, method));
  }
  // Stays true once set: "/x" and "/x/" share this node, and one registration with a slash is
  // enough.
  node->slash = node->slash || pattern.slash;
  node->routes.emplace_back(std::string(method), std::move(route));
}

Match Tree::Find(std::string_view method, std::string_view path) const {
  Match m;
  std::string_view searched = path;
  if (searched.size() > 1 && searched.back() == '/') {
    m.trailingSlash = true;
    searched.remove_suffix(1);
  }
  // Gets the unshortened path, since a catch-all needs the trailing slash that the search itself
  // leaves out.
  Search s{method, path, m};
  // The root is the node of "/" itself; any other path starts with a segment.
  m.route = visit(root_, path == "/" ? searched.substr(0, 0) : searched, s);
  return m;
}

}  // namespace vrn::platform::router
