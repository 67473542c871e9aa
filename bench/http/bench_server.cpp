// The load-test server of the HTTP layer: the real server with the web module's route table, whose
// default route answers every request with a fixed 2 KB body. Usage:
//   vantel_http_bench_server PORT [IO_THREADS] [WORKER_THREADS]
// PORT 0 takes a free port. Prints "port N" once listening; stops on SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "web/http/http_server.h"
#include "web/vantel_web_module.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [IO_THREADS] [WORKER_THREADS]\n", argv[0]);
    return 2;
  }
  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vantel::http::HttpServerOptions options;
  options.address = "127.0.0.1";
  options.allowAnyFreePort = true;
  if (argc > 2) options.ioThreads = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) options.workerThreads = std::strtoul(argv[3], nullptr, 10);

  const std::string body(2048, 'x');
  vantel::http::HttpServer server(options);
  server.setWebModuleKind(vantel::TVantelWebModule::kind(
      {.serviceListing = [&body](const vantel::http::WebRequest&, vantel::http::WebResponse& response) {
        response.content = body;
        return true;
      }}));
  try {
    server.start(std::atoi(argv[1]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(server.boundPort()));
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  try {
    server.stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
