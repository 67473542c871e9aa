// The socket options a listening socket gets before it is bound. A port that another program
// listens on must fail the bind on every platform; a port whose earlier connections of ours
// linger in TIME_WAIT must not, or a stop followed by a start would fail for a minute. One source
// file per platform.
#pragma once

#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>

namespace vantel::http {

void prepareListeningSocket(asio::ip::tcp::acceptor& acceptor, asio::error_code& error);

}  // namespace vantel::http
