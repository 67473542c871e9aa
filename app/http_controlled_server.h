// The real server for the shell: the HTTP layer's server with this program's web module kind.
#pragma once

#include <memory>

#include "app/controlled_server.h"
#include "web/http/http_server.h"
#include "web/vantel_web_module.h"

namespace vantel {

// Makes servers that serve every request with a fresh TVantelWebModule over these handlers.
ServerMaker httpServerMaker(VantelWebHandlers handlers);

}  // namespace vantel
