// The main() of every test program: GoogleTest's, after one process-wide setting that the tests
// rely on. A write into a socket or pipe whose reader has gone (a server that ended, a FIFO whose
// reader closed) must come back as an error (EPIPE) that the test judges, never end the whole
// program with SIGPIPE, whichever peer closes first. The signal is caught by a handler that does
// nothing rather than ignored: a caught signal goes back to its default in the programs a test
// starts (the server, vantelctl), so they meet a closed peer exactly as they do in production.
#include <gtest/gtest.h>

#include <signal.h>

namespace {
extern "C" void brokenPipeSeen(int) {}
}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = brokenPipeSeen;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
