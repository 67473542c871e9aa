// A process that makes the ODBC environment as the server does at start, prints the folder of its
// private driver configuration, and ends normally when its standard input closes or says "exit".
// The tests start it to see what one process leaves behind when it is killed and when it exits.
#include <cstdlib>
#include <iostream>
#include <string>

#include "database/odbc_environment.h"

int main() {
  vantel::OdbcEnvironment::instance();
  const char* folder = std::getenv("ODBCSYSINI");
  std::cout << (folder != nullptr ? folder : "") << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
  }
  return 0;
}
