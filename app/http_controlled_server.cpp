#include "app/http_controlled_server.h"

namespace vantel {
namespace {

class HttpControlledServer : public ControlledServer {
 public:
  explicit HttpControlledServer(const http::WebModuleFactory& kind) { server_.setWebModuleKind(kind); }
  void setPort(int port) override { server_.setPort(port); }
  int port() const override { return server_.port(); }
  void start() override { server_.start(); }
  void stop() override { server_.stop(); }
  bool isActive() const override { return server_.isActive(); }

 private:
  http::HttpServer server_;
};

}  // namespace

ServerMaker httpServerMaker(VantelWebHandlers handlers) {
  auto kind = std::make_shared<http::WebModuleFactory>(TVantelWebModule::kind(std::move(handlers)));
  return [kind] { return std::make_unique<HttpControlledServer>(*kind); };
}

}  // namespace vantel
