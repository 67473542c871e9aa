// The real server for the shell: the HTTP layer's server with this program's web module kind.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/controlled_server.h"
#include "web/http/http_server.h"
#include "web/vantel_web_module.h"

namespace vantel {

// Makes servers that serve every request with a fresh TVantelWebModule over these handlers. Each
// start reads the allowed client networks from the settings file afresh. `releaseFreedMemory` gives
// the memory of a burst back to the system (HttpServerOptions).
ServerMaker httpServerMaker(VantelWebHandlers handlers, std::filesystem::path settingsFile,
                            std::function<void()> releaseFreedMemory = {});

// The HTTP server's options for a start: the allowed client networks from the settings file, every
// client when the setting is absent; a list that cannot be read whole raises SettingsError.
http::HttpServerOptions serverOptionsFrom(const std::filesystem::path& settingsFile);

}  // namespace vantel
