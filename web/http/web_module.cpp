// The route table of a web module and its dispatch.
#include "web/http/web_module.h"

#include <stdexcept>

#include "web/http/path_pattern.h"

namespace vantel::http {

// Expects a pattern already normalised, as addAction and addDispatchComponent store it.
bool routeTakes(const RouteEntry& route, const WebRequest& request) {
  return route.enabled &&
         (route.methodFilter == MethodKind::Any || route.methodFilter == request.methodKind) &&
         matchesPattern(route.pathPattern, request.pathInfo);
}

void WebModule::addAction(RouteEntry action) {
  // Checked before the table changes, so a refused second default leaves it as it was.
  if (action.isDefault)
    for (const auto& other : actions_)
      if (other.isDefault) throw std::logic_error("Only one action can be the default action");
  action.pathPattern = normalizePattern(action.pathPattern);
  actions_.push_back(std::move(action));
}

void WebModule::addDispatchComponent(RouteEntry component) {
  component.pathPattern = normalizePattern(component.pathPattern);
  component.isDefault = false;
  components_.push_back(std::move(component));
}

// A handler that returns false passes the request on to the next route that fits, along with
// whatever it has already changed in the response.
bool WebModule::dispatch(const WebRequest& request, WebResponse& response) const {
  if (response.sent()) return true;
  const RouteEntry* defaultAction = nullptr;
  for (const auto& action : actions_) {
    if (action.isDefault) defaultAction = &action;
    if (routeTakes(action, request) && action.handler(request, response)) return true;
  }
  for (const auto& component : components_)
    if (routeTakes(component, request) && component.handler(request, response)) return true;
  // The last resort skips routeTakes: the default action's enabled flag, method filter and pattern
  // do not count here.
  if (defaultAction) return defaultAction->handler(request, response);
  return false;
}

// When mayBlockFor is set, its answer wins even if it is false and mayBlock is true.
bool routeMayBlock(const RouteEntry& route, const WebRequest& request) {
  return route.mayBlockFor ? route.mayBlockFor(request) : route.mayBlock;
}

// Runs no handler, so dispatch may still end at a later route when this one declines. The pointer
// leads into the module's own tables: it holds only while the module lives and no route is added.
const RouteEntry* WebModule::routeFor(const WebRequest& request) const {
  const RouteEntry* defaultAction = nullptr;
  for (const auto& action : actions_) {
    if (action.isDefault) defaultAction = &action;
    if (routeTakes(action, request)) return &action;
  }
  for (const auto& component : components_)
    if (routeTakes(component, request)) return &component;
  return defaultAction;
}

}  // namespace vantel::http
