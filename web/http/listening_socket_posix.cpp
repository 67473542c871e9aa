#include "web/http/listening_socket.h"

namespace vantel::http {

// Linux refuses a port with connections in TIME_WAIT unless the reuse option is set; the option
// never lets two listeners share a port there.
void prepareListeningSocket(asio::ip::tcp::acceptor& acceptor, asio::error_code& error) {
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
}

}  // namespace vantel::http
