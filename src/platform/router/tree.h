#pragma once
// The route tree behind Router: one node per path segment. Internal to the
// router package.

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/handler.h"
#include "platform/router/router.h"

namespace vrn::platform::router {

// The most parameters one route may have.
inline constexpr std::size_t kMaxParams = 32;

struct Route {
  http::Handler handler;
  std::vector<std::string> paramNames;  // in path order; "*" for a catch-all
};

struct Node {
  std::string segment;  // for a fixed segment
  std::vector<std::unique_ptr<Node>> fixed;
  std::unique_ptr<Node> param;
  std::unique_ptr<Node> catchAll;
  std::vector<std::pair<std::string, Route>> routes;  // by method, in registration order
  bool slash = false;                                 // some route of the path was registered with a trailing slash
  bool isCatchAll = false;

  // The route for the method; HEAD falls back to GET.
  const Route* RouteFor(std::string_view method) const;
};

// The outcome of a search for a method and a decoded path.
struct Match {
  const Route* route = nullptr;                       // the route for the method, if any
  const Node* node = nullptr;                         // its node
  const Node* pathNode = nullptr;                     // the first node with routes for the path, whatever their methods
  bool trailingSlash = false;                         // the path ended in a slash, set aside for the search
  std::array<std::string_view, kMaxParams> values{};  // raw parameter values of route, in order
  std::size_t valueCount = 0;
};

class Tree {
 public:
  // Registers; aborts on a malformed path, a duplicate, or once serving began.
  void Add(std::string_view method, std::string_view path, http::Handler handler);
  // Searches without allocating; the views in the match point into path.
  Match Find(std::string_view method, std::string_view path) const;

  http::Handler notFound;
  MethodNotAllowedHandler methodNotAllowed;
  FailureHandler failure;
  mutable std::atomic<bool> serving{false};

 private:
  Node root_;
};

}  // namespace vrn::platform::router
