#include "app/http_controlled_server.h"

#include "app/server_texts.h"
#include "app/settings_file.h"

namespace vantel {
namespace {

class HttpControlledServer : public ControlledServer {
 public:
  HttpControlledServer(const http::WebModuleFactory& kind, std::filesystem::path settingsFile,
                       std::function<void()> releaseFreedMemory)
      : kind_(kind), settingsFile_(std::move(settingsFile)), releaseFreedMemory_(std::move(releaseFreedMemory)) {}
  void setPort(int port) override { port_ = port; }
  int port() const override { return port_; }
  void start() override {
    if (server_ && server_->isActive()) return;
    // The options are read at every start; a server that is not running is simply made anew.
    http::HttpServerOptions options = serverOptionsFrom(settingsFile_);
    options.releaseFreedMemory = releaseFreedMemory_;
    server_ = std::make_unique<http::HttpServer>(std::move(options));
    server_->setWebModuleKind(kind_);
    server_->setPort(port_);
    server_->start();
  }
  void stop() override {
    if (server_) server_->stop();
  }
  bool isActive() const override { return server_ && server_->isActive(); }

 private:
  http::WebModuleFactory kind_;
  std::filesystem::path settingsFile_;
  std::function<void()> releaseFreedMemory_;
  int port_ = 0;
  std::unique_ptr<http::HttpServer> server_;
};

}  // namespace

http::HttpServerOptions serverOptionsFrom(const std::filesystem::path& settingsFile) {
  http::HttpServerOptions options;
  if (auto clients = readClientNetworks(settingsFile)) {
    // A list read in part would serve addresses the operator meant to keep out, or keep out those
    // meant to be served: the server does not start on it.
    http::ClientNetworks read = http::parseClientNetworks(*clients);
    if (!read.rejected.empty()) throw SettingsError(unreadableClientsBalloon(read.rejected));
    options.allowedClients = std::move(read.networks);
  }
  return options;
}

ServerMaker httpServerMaker(VantelWebHandlers handlers, std::filesystem::path settingsFile,
                            std::function<void()> releaseFreedMemory) {
  auto kind = std::make_shared<http::WebModuleFactory>(TVantelWebModule::kind(std::move(handlers)));
  return [kind, settingsFile, releaseFreedMemory] {
    return std::make_unique<HttpControlledServer>(*kind, settingsFile, releaseFreedMemory);
  };
}

}  // namespace vantel
