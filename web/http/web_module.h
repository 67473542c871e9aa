// The route table of a web module and its dispatch: actions in table order, then dispatch components
// in the order they were added, then the default action for whatever is left.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "web/http/method.h"
#include "web/http/web_request.h"
#include "web/http/web_response.h"

namespace vantel::http {

// A route handler: fills in the response and says whether it handled the request. It may send the
// response itself (WebResponse::send); nothing is then written twice.
using WebHandler = std::function<bool(const WebRequest&, WebResponse&)>;

struct RouteEntry {
  std::string name;
  std::string pathPattern;  // as configured; normalised when the route is added
  MethodKind methodFilter = MethodKind::Any;
  bool enabled = true;
  bool isDefault = false;  // actions only; at most one action of a table has it
  WebHandler handler;
  // The handler may wait on something outside the process (a database): the server runs such
  // requests apart from those that only compute, so that these never wait behind those. When
  // mayBlockFor is given, it tells for each request instead.
  bool mayBlock = false;
  std::function<bool(const WebRequest&)> mayBlockFor{};
  // For a route that may block: once its handler has run this long, the request is answered by
  // answerLate in its place, and the handler's own answer is dropped when it comes. answerLate must
  // not block. Zero: no bound.
  std::chrono::milliseconds answerWithin{0};
  WebHandler answerLate{};
};

class WebModule {
 public:
  virtual ~WebModule() = default;

  void addAction(RouteEntry action);
  void addDispatchComponent(RouteEntry component);

  // Hands the request to the first route that takes it; returns whether some route handled it.
  bool dispatch(const WebRequest& request, WebResponse& response) const;
  // The route that would take the request (the first whose method filter and pattern fit it, else
  // the default action); nullptr when none would.
  const RouteEntry* routeFor(const WebRequest& request) const;

  const std::vector<RouteEntry>& actions() const { return actions_; }
  const std::vector<RouteEntry>& dispatchComponents() const { return components_; }

 private:
  std::vector<RouteEntry> actions_;
  std::vector<RouteEntry> components_;
};

// Whether a route takes a request: enabled, method filter Any or the request's kind, pattern matches.
bool routeTakes(const RouteEntry& route, const WebRequest& request);
// Whether the route's handler may block on this request.
bool routeMayBlock(const RouteEntry& route, const WebRequest& request);

}  // namespace vantel::http
