/*
 * Runs the real server in a folder of its own and talks to it from outside: over HTTP, through the
 * control program and by reading its output files. The constructor lays out the folder, launch
 * forks a process with a controlled environment, start waits for the port, and stop ends the
 * server and gives its exit code. pid_ is above zero while there is a child to be reaped.
 * Environment changes have to come before the launch, as a running process does not see them.
 */
#include "tests/e2e/running_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/web/http/loopback_client.h"

#ifndef VANTEL_SERVER_EXECUTABLE
#error "VANTEL_SERVER_EXECUTABLE must name the server binary"
#endif

namespace vantel::test {

namespace {

bool listening(std::uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

// Without a settings file the program has to find its own port, so port_ is set to 2001, the one
// expected of it then. The executable is copied because it looks for its files beside itself.
RunningServer::RunningServer(bool withSettingsFile) {
  namespace fs = std::filesystem;
  fs::copy_file(VANTEL_SERVER_EXECUTABLE, folder() / "VantelWebService");
  db_ = std::make_unique<SqliteFixtureDb>(folder() / "pos.db");
  createPointOfSaleTables(*db_);
  writeFile(folder() / "Vantel.UDL", dataLinkBytes("Provider=SQLite;Data Source=pos.db"));
  port_ = withSettingsFile ? freeLoopbackPort() : 2001;
  if (withSettingsFile) {
    writeFile(folder() / "VantelWebService.ini", "[GERAL]\r\nPORTA=" + std::to_string(port_) + "\r\n");
  }
  fs::create_directories(folder() / "runtime");
  fs::permissions(folder() / "runtime", fs::perms::owner_all);
}

void RunningServer::addSmallRestaurant() {
  db_->exec(
      "INSERT INTO empregados VALUES (1, 'Zé Gonçalves', 'p&ss<1>', 0, 0), (2, 'Ana', NULL, 0, NULL);"
      "INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor) VALUES "
      "(7, 2, 0, 10, 'Café & <Bolo>', 2, 3.5), (7, 0, 0, 11, 'Água', 1, 1);"
      "INSERT INTO clientes VALUES ('Maria Ção', '123');");
  // The length is given because the bytes hold a zero: without it the string would end after 4 of
  // the 6.
  writeFile(folder() / "logotipo.png", std::string("\x89PNG\x00\xFF", 6));
}

RunningServer::~RunningServer() {
  if (pid_ > 0) stop();
  // Whatever the program wrote on standard error goes to the test's output.
  for (const char* name : {"stdout.err", "second.err", "ctl.err"}) {
    std::ifstream in(folder() / name);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty()) std::cerr << name << ":\n" << text.str();
  }
}

// Returns at once with the child's pid, which the caller must wait for. Failures in the child show
// only as its exit code: 126 when the setup fails, 127 when the executable cannot be run.
pid_t RunningServer::launch(const std::string& executable, const std::vector<std::string>& arguments,
                            const std::string& out) const {
  std::string runtime = (folder() / "runtime").string();
  std::string home = (folder() / "home").string();
  std::string tmp = (folder() / "tmp").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    // A different working directory: the program must find its files beside itself.
    if (::chdir("/") != 0) _exit(126);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
    // What the program writes on standard error (a sanitizer's report, say) is kept beside it.
    std::string err = out.substr(0, out.rfind('.')) + ".err";
    if (std::freopen(err.c_str(), "w", stderr) == nullptr) _exit(126);
    // Without a runtime directory HOME and TMPDIR point into the folder, so that the user's own
    // are not used; controlSocket() follows the same choice.
    if (withRuntimeDirectory_) {
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Set after the two displays are cleared, so that a test can name one of its own; a later
    // value for the same name wins.
    for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    // Reached when execv fails. _exit leaves out the exit handlers and the unwritten output
    // buffers that fork copied from the test process.
    _exit(127);
  }
  return pid;
}

// Ready means that the port accepts a connection. The result is false when the program exits first
// or 60 s pass; in the second case pid_ stays set, so stop() can still end it.
bool RunningServer::start() {
  pid_ = launch((folder() / "VantelWebService").string(), {}, (folder() / "stdout.log").string());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (listening(port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool RunningServer::listens() const { return listening(port_); }

bool RunningServer::waitsToOpenAPipe() const {
  // The kernel names where each thread sleeps: a reader opening a pipe that has no writer yet
  // waits "for a partner". Where the kernel does not say, a thread still inside openat (257) is
  // taken for it: nothing else in an idle server opens a file.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
    std::ifstream wchan(task.path() / "wchan"), syscall(task.path() / "syscall");
    std::string where, number;
    std::getline(wchan, where);
    syscall >> number;
    if (where == "wait_for_partner" || ((where.empty() || where == "0") && number == "257")) return true;
  }
  return false;
}

bool RunningServer::startAndWaitFor(const std::string& text) {
  pid_ = launch((folder() / "VantelWebService").string(), {}, (folder() / "stdout.log").string());
  return waitForOutput(text);
}

bool RunningServer::waitForOutput(const std::string& text) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Uses its own output file, since launch empties the one it is given and stdout.log belongs to the
// first copy. -1 means ended by a signal, or still running when the time was up and then killed.
int RunningServer::runSecondCopy(int milliseconds) const {
  pid_t pid = launch((folder() / "VantelWebService").string(), {}, (folder() / "second.log").string());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Launched with the same environment as the server, so both look for the control socket in the
// same place. The output is read after the exit, when it is complete; each call overwrites the
// last one's.
std::pair<int, std::string> RunningServer::ctl(const std::vector<std::string>& arguments) const {
  std::string out = (folder() / "ctl.log").string();
  pid_t pid = launch(VANTEL_CTL_EXECUTABLE, arguments, out);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return {-1, ""};
}

void RunningServer::withoutRuntimeDirectory() {
  std::filesystem::create_directories(folder() / "home");
  std::filesystem::create_directories(folder() / "tmp");
  withRuntimeDirectory_ = false;
}

void RunningServer::setEnvironment(const std::string& name, const std::string& value) {
  environment_.emplace_back(name, value);
}

std::filesystem::path RunningServer::controlSocket() const {
  std::filesystem::path parent = withRuntimeDirectory_ ? folder() / "runtime" : folder() / "home" / ".cache";
  return parent / "vantel-web-service" / "control.sock";
}

// Asks with SIGTERM and kills after 15 s. A 0 proves an orderly exit, as -1 covers nothing
// running, a signal and the kill. pid_ is cleared once the child is reaped, because the system may
// give the number to another process.
int RunningServer::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

std::string RunningServer::output() const {
  std::ifstream in(folder() / "stdout.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunningServer::errors() const {
  std::ifstream in(folder() / "stdout.err");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

HttpAnswer RunningServer::request(const std::string& raw) const {
  std::string reply;
  try {
    reply = http::testing_support::exchange(port_, raw);
  } catch (const std::exception&) {
    return {};  // nothing listens: status 0
  }
  HttpAnswer answer;
  auto split = reply.find("\r\n\r\n");
  answer.head = reply.substr(0, split);
  answer.body = split == std::string::npos ? std::string() : reply.substr(split + 4);
  // In "HTTP/1.1 200 OK" the code is the three characters from position 9. A reply without a
  // status line leaves the status at its initial value.
  if (reply.size() > 12 && reply.compare(0, 5, "HTTP/") == 0) answer.status = std::stoi(reply.substr(9, 3));
  return answer;
}

// operationXml goes in as it is, so the caller escapes it. Content-Length counts bytes, not
// characters: "é" in UTF-8 is 2.
HttpAnswer RunningServer::soap(const std::string& path, const std::string& soapAction,
                               const std::string& operationXml) const {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body>" + operationXml + "</soap:Body></soap:Envelope>";
  std::string raw = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nContent-Type: text/xml; charset=utf-8\r\n" +
                    (soapAction.empty() ? std::string() : "SOAPAction: " + soapAction + "\r\n") +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return request(raw);
}

// The bodies come back by client and then by call, whichever finished first: with 2 calls each,
// client 1's first is at index 2. operation is called from several threads at once and has to
// allow that.
std::vector<std::string> RunningServer::soapTogether(const std::string& path, const std::string& soapAction,
                                                    int clients, int callsEach,
                                                    const std::function<std::string(int, int)>& operation) const {
  std::vector<std::future<std::vector<std::string>>> running;
  for (int client = 0; client < clients; ++client) {
    // client is copied because the loop goes on changing it; the rest may be references, as the
    // threads are joined before the return. launch::async makes them run side by side rather than
    // when asked for.
    running.push_back(std::async(std::launch::async, [&, client] {
      std::vector<std::string> bodies;
      for (int call = 0; call < callsEach; ++call) bodies.push_back(soap(path, soapAction, operation(client, call)).body);
      return bodies;
    }));
  }
  std::vector<std::string> all;
  for (auto& r : running) {
    for (auto& body : r.get()) all.push_back(std::move(body));
  }
  return all;
}

}  // namespace vantel::test
