// Dispatch over a route table, and the route table of TVantelWebModule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/http/web_module.h"
#include "web/vantel_web_module.h"

namespace vantel::http {
namespace {

// Tests how a request finds its handler, first over tables built by hand and then over the table
// TVantelWebModule sets up. Handlers here do no work: they append their name to a log in the
// fixture and return a fixed answer, so the log shows which routes were tried and in what order. A
// handler that returns false lets the search go on, which makes the later routes visible. The log
// is cleared before each dispatch made through the fixtures' helpers.
WebRequest requestFor(const char* method, const char* path) {
  WebRequest request;
  request.method = method;
  request.methodKind = methodKindOf(method);
  request.pathInfo = path;
  return request;
}

// A route table whose handlers note their names and answer as told.
class RecordingTable : public testing::Test {
 protected:
  WebHandler handler(std::string name, bool handles = true) {
    // The lambda keeps a pointer to the fixture, so a module holding it must not be used after the
    // fixture is gone.
    return [this, name, handles](const WebRequest&, WebResponse&) {
      calls.push_back(name);
      return handles;
    };
  }
  bool dispatch(const char* method, const char* path) {
    calls.clear();
    WebResponse response;
    return module.dispatch(requestFor(method, path), response);
  }
  WebModule module;
  std::vector<std::string> calls;
};

TEST_F(RecordingTable, ActionsThenComponentsThenTheDefault) {
  // Components and actions are added in mixed order to show that the kind of route comes before
  // the order of adding. Since each handler declines, the search runs to its end.
  module.addDispatchComponent({.name = "c1", .pathPattern = "x*", .handler = handler("c1", false)});
  module.addAction({.name = "a1", .pathPattern = "x*", .handler = handler("a1", false)});
  module.addDispatchComponent({.name = "c2", .pathPattern = "*", .handler = handler("c2", false)});
  module.addAction({.name = "d", .pathPattern = "/", .isDefault = true, .handler = handler("d", false)});
  EXPECT_FALSE(dispatch("GET", "/x"));
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "c2", "d"}));
  // The default action is taken in its place in the table too, and again at the end.
  EXPECT_FALSE(dispatch("GET", "/"));
  // For "/" the "x*" routes drop out, which leaves the default action, the catch-all component and
  // the default action once more.
  EXPECT_EQ(calls, (std::vector<std::string>{"d", "c2", "d"}));
}

TEST_F(RecordingTable, FirstRouteThatHandlesEndsTheSearch) {
  module.addAction({.name = "a1", .pathPattern = "x*", .handler = handler("a1")});
  module.addDispatchComponent({.name = "c1", .pathPattern = "*", .handler = handler("c1")});
  module.addAction({.name = "d", .pathPattern = "/", .isDefault = true, .handler = handler("d")});
  EXPECT_TRUE(dispatch("GET", "/xyz"));
  EXPECT_EQ(calls, (std::vector<std::string>{"a1"}));
  EXPECT_TRUE(dispatch("GET", "/other"));
  // The path "/other" does not match "x*", so the component gets it, and the default action is not
  // reached because the component handles it.
  EXPECT_EQ(calls, (std::vector<std::string>{"c1"}));
}

TEST_F(RecordingTable, MethodFilterAndEnabledFlag) {
  module.addDispatchComponent(
      {.name = "post", .pathPattern = "p*", .methodFilter = MethodKind::Post, .handler = handler("post")});
  module.addDispatchComponent({.name = "off", .pathPattern = "*", .enabled = false, .handler = handler("off")});
  module.addDispatchComponent(
      {.name = "put", .pathPattern = "*", .methodFilter = MethodKind::Put, .handler = handler("put")});
  // GET on the same path then meets no route at all: one filter wants POST, one route is disabled
  // and one wants PUT. With no default action in the table, dispatch returns false.
  EXPECT_TRUE(dispatch("POST", "/p"));
  EXPECT_EQ(calls, (std::vector<std::string>{"post"}));
  EXPECT_FALSE(dispatch("GET", "/p"));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(dispatch("MKCOL", "/p"));  // method kind Any only meets filter Any
  EXPECT_TRUE(calls.empty());
}

TEST_F(RecordingTable, SentResponseCountsAsHandled) {
  module.addAction({.name = "d", .pathPattern = "/", .isDefault = true, .handler = handler("d", false)});
  WebResponse response;
  response.send();
  // The response was sent before dispatch began, so the result is true although no handler ran.
  EXPECT_TRUE(module.dispatch(requestFor("GET", "/"), response));
  EXPECT_TRUE(calls.empty());
}

TEST_F(RecordingTable, OnlyOneDefaultAction) {
  module.addAction({.name = "d1", .pathPattern = "/", .isDefault = true, .handler = handler("d1")});
  EXPECT_THROW(module.addAction({.name = "d2", .pathPattern = "/", .isDefault = true, .handler = handler("d2")}),
               std::logic_error);
}

// TVantelWebModule with handlers that note which route a request reached.
class VantelRoutes : public testing::Test {
 protected:
  VantelRoutes() {
    handlers.serviceListing = note("listing", true);
    handlers.soapDispatch = note("soap", true);
    handlers.wsdlPublish = note("wsdl", true);
  }
  WebHandler note(std::string name, bool handles) {
    return [this, name, handles](const WebRequest&, WebResponse&) {
      // Names are joined with commas, so a request that passes through two handlers leaves, for
      // example, "soap,listing".
      reached += reached.empty() ? name : "," + name;
      return handles;
    };
  }
  std::string route(const char* method, const char* path) {
    reached.clear();
    // A module is built from the current handlers on each call, so a test can replace handlers
    // first and then call route.
    TVantelWebModule module(handlers);
    WebResponse response;
    EXPECT_TRUE(module.dispatch(requestFor(method, path), response)) << method << " " << path;
    return reached;
  }
  VantelWebHandlers handlers;
  std::string reached;
};

TEST_F(VantelRoutes, RouteTable) {
  struct Case {
    const char* method;
    const char* path;
    const char* route;
  };
  // The rows fix the edges of the patterns: "/soapbox" counts as a SOAP path because the match is
  // by prefix, "/x/soap" does not, letter case is ignored, and the SOAP route takes POST alone
  // while the WSDL route also takes GET and HEAD.
  const Case cases[] = {
      {"GET", "/", "listing"},
      {"POST", "/soap/IVantelWebService", "soap"},
      {"POST", "/SOAP/IVANTELWEBSERVICE", "soap"},
      {"GET", "/soap/IVantelWebService", "listing"},
      {"HEAD", "/soap/IVantelWebService", "listing"},
      {"POST", "/soapbox", "soap"},
      {"POST", "/soap", "soap"},
      {"POST", "/x/soap", "listing"},
      {"GET", "/wsdl", "wsdl"},
      {"POST", "/wsdl", "wsdl"},
      {"HEAD", "/wsdl", "wsdl"},
      {"GET", "/wsdl/IVantelWebService", "wsdl"},
      {"POST", "/WSDL/IVantelWebService", "wsdl"},
      {"GET", "/inspection.wsil", "listing"},
      {"GET", "/anything/else", "listing"},
      {"POST", "/", "listing"},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.method, c.path), c.route) << c.method << " " << c.path;
}

TEST_F(VantelRoutes, DecliningHandlerFallsToTheDefault) {
  handlers.soapDispatch = note("soap", false);
  handlers.wsdlPublish = note("wsdl", false);
  EXPECT_EQ(route("POST", "/soap/x"), "soap,listing");
  EXPECT_EQ(route("GET", "/wsdl/x"), "wsdl,listing");
}

TEST_F(VantelRoutes, DefaultActionHandlesEvenWhenTheListingDeclines) {
  // The route helper also expects dispatch to return true, so this test fails if the listing's
  // false gets through as the result.
  handlers.serviceListing = note("listing", false);
  EXPECT_EQ(route("GET", "/"), "listing");  // taken once by the table: it reports handled
}

TEST_F(VantelRoutes, MissingHandlersDecline) {
  // Clearing the struct leaves the SOAP and WSDL handlers unset, and their routes must then pass
  // the request on to the listing.
  handlers = {};
  handlers.serviceListing = note("listing", true);
  EXPECT_EQ(route("POST", "/soap/x"), "listing");
  EXPECT_EQ(route("GET", "/wsdl"), "listing");
}

TEST_F(VantelRoutes, ModuleKindMakesAFreshModuleEachTime) {
  WebModuleFactory kind = TVantelWebModule::kind(handlers);
  auto first = kind();
  auto second = kind();
  EXPECT_NE(first.get(), second.get());
  // The order of the two components matters because dispatch tries them in table order.
  ASSERT_EQ(first->dispatchComponents().size(), 2u);
  EXPECT_EQ(first->dispatchComponents()[0].name, "HTTPSoapDispatcher1");
  EXPECT_EQ(first->dispatchComponents()[1].name, "WSDLHTMLPublish1");
  ASSERT_EQ(first->actions().size(), 1u);
  EXPECT_EQ(first->actions()[0].name, "DefaultHandler");
  WebResponse response;
  EXPECT_TRUE(second->dispatch(requestFor("POST", "/soap"), response));
  EXPECT_EQ(reached, "soap");
}

}  // namespace
}  // namespace vantel::http
