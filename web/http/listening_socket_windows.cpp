#include <winsock2.h>

#include "web/http/listening_socket.h"

namespace vantel::http {

// Windows binds a port with connections in TIME_WAIT anyway. Its reuse option would let this server
// take a port that another program listens on, so it is never set; the exclusive option keeps
// any other program from taking the port while this one listens.
void prepareListeningSocket(asio::ip::tcp::acceptor& acceptor, asio::error_code& error) {
  using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(ExclusiveAddressUse(true), error);
}

}  // namespace vantel::http
