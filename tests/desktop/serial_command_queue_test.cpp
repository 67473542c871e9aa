// The menu's commands are served one at a time and in order, also when a choice arrives while a
// command is still running, and nothing waiting is served once the loop is asked to end.
#include "app/serial_command_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel {
namespace {

TEST(SerialCommandQueue, ServesWaitingCommandsInOrderAndOnlyOnce) {
  SerialCommandQueue queue;
  queue.push(ShellCommand::Parar);
  queue.push(ShellCommand::Iniciar);
  std::vector<ShellCommand> served;
  auto serve = [&](ShellCommand c) { served.push_back(c); };
  queue.drain(serve, [] { return false; });
  queue.drain(serve, [] { return false; });
  EXPECT_EQ(served, (std::vector<ShellCommand>{ShellCommand::Parar, ShellCommand::Iniciar}));
  EXPECT_TRUE(queue.empty());
}

// A dialog spins the loop again: a choice made then, and the loop's attempt to serve it, must wait
// until the running command has returned.
TEST(SerialCommandQueue, ChoiceMadeDuringACommandIsServedAfterIt) {
  SerialCommandQueue queue;
  std::vector<std::string> events;
  std::function<void(ShellCommand)> serve = [&](ShellCommand c) {
    events.push_back(c == ShellCommand::DefinirPorta ? "porta begins" : "sair");
    if (c == ShellCommand::DefinirPorta) {
      EXPECT_TRUE(queue.serving());
      queue.push(ShellCommand::Sair);
      queue.drain(serve, [] { return false; });
      events.push_back("porta ends");
    }
  };
  queue.push(ShellCommand::DefinirPorta);
  queue.drain(serve, [] { return false; });
  EXPECT_EQ(events, (std::vector<std::string>{"porta begins", "porta ends", "sair"}));
  EXPECT_FALSE(queue.serving());
}

TEST(SerialCommandQueue, NothingIsServedOnceTheLoopIsToEnd) {
  SerialCommandQueue queue;
  bool quitting = false;
  std::vector<ShellCommand> served;
  queue.push(ShellCommand::Sair);
  queue.push(ShellCommand::Iniciar);
  queue.drain([&](ShellCommand c) { served.push_back(c); quitting = c == ShellCommand::Sair; }, [&] { return quitting; });
  EXPECT_EQ(served, (std::vector<ShellCommand>{ShellCommand::Sair}));
  EXPECT_TRUE(queue.empty());
}

TEST(SerialCommandQueue, ServesAgainAfterACommandThrew) {
  SerialCommandQueue queue;
  queue.push(ShellCommand::Parar);
  EXPECT_THROW(queue.drain([](ShellCommand) { throw std::runtime_error("Terminate Thread Timeout"); }, [] { return false; }),
               std::runtime_error);
  EXPECT_FALSE(queue.serving());
  queue.push(ShellCommand::Parar);
  int served = 0;
  queue.drain([&](ShellCommand) { ++served; }, [] { return false; });
  EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace vantel
