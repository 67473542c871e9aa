// The real server for the shell: the HTTP layer's server with this program's web module kind.
#pragma once

#include <filesystem>
#include <memory>

#include "app/controlled_server.h"
#include "web/http/http_server.h"
#include "web/vantel_web_module.h"

namespace vantel {

// Makes servers that serve every request with a fresh TVantelWebModule over these handlers. Each
// start reads the allowed client networks from the settings file afresh.
ServerMaker httpServerMaker(VantelWebHandlers handlers, std::filesystem::path settingsFile);

// The HTTP server's options for a start: the allowed client networks from the settings file
// (entries that are no network allow nobody), every client when the setting is absent.
http::HttpServerOptions serverOptionsFrom(const std::filesystem::path& settingsFile);

}  // namespace vantel
