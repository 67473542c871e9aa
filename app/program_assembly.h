// How the program is put together for serving: what it publishes registered, the SOAP dispatcher
// and the WSDL publisher over those registries, the handlers behind the web module's routes, and
// the server the shell drives. main.cpp adds the shell, the log and the form around it.
#pragma once

#include <filesystem>
#include <functional>

#include "app/controlled_server.h"
#include "web/http/http_server.h"
#include "web/vantel_web_module.h"

namespace vantel {

// The handlers behind the routes of TVantelWebModule, over the global registries (filled here the
// first time). The dispatcher and the publisher they use live as long as the program.
VantelWebHandlers publishedWebHandlers(const std::filesystem::path& executable);

// Makes servers that serve every request with a fresh TVantelWebModule over these handlers. Each
// start reads the allowed client networks from the settings file afresh. `releaseFreedMemory` gives
// the memory of a burst back to the system (HttpServerOptions).
ServerMaker httpServerMaker(VantelWebHandlers handlers, std::filesystem::path settingsFile,
                            std::function<void()> releaseFreedMemory = {});

// The HTTP server's options for a start: the allowed client networks from the settings file, every
// client when the setting is absent; a list that cannot be read whole raises SettingsError.
http::HttpServerOptions serverOptionsFrom(const std::filesystem::path& settingsFile);

}  // namespace vantel
