// The shell's start-up, states and four commands against a recording surface and servers of the
// test's own (a port that is taken, a stop that times out).
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>
#include <fstream>
#include <set>
#include <sstream>

#include "app/VantelServerForm.h"
#include "app/settings_file.h"
#include "diagnostics/diagnostic_log.h"
#include "tests/support/test_folder.h"
#include "tests/support/threads_test.h"

namespace vantel {
namespace {

// Every call the shell makes on its surface, as a line of text.
class RecordingSurface : public ShellSurface {
 public:
  std::vector<std::string> events;
  std::deque<std::optional<std::string>> dialogAnswers;
  std::string tooltip;
  std::map<ShellCommand, bool> enabled;
  bool quitCalled = false;

  void showTrayIcon(const std::string& t) override {
    tooltip = t;
    events.push_back("icon " + t);
  }
  void setTooltip(const std::string& t) override {
    tooltip = t;
    events.push_back("tooltip " + t);
  }
  void showBalloon(const std::string& title, const std::string& text, BalloonKind kind, int timeoutMs) override {
    events.push_back(std::string(kind == BalloonKind::Info ? "info " : "error ") + title + " " +
                     std::to_string(timeoutMs) + " " + text);
  }
  void enableCommand(ShellCommand c, bool on) override { enabled[c] = on; }
  void removeTrayIcon() override { events.push_back("remove icon"); }
  std::optional<std::string> inputDialog(const std::string& title, const std::string& prompt,
                                         const std::string& initial) override {
    events.push_back("dialog " + title + " | " + prompt + " | " + initial);
    auto answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  void errorBox(const std::string& title, const std::string& text) override {
    events.push_back("error box " + title + " | " + text);
  }
  void run(ShellCommands&) override {}
  void quit() override { quitCalled = true; }

  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::pair<bool, bool> startStop() { return {enabled[ShellCommand::Iniciar], enabled[ShellCommand::Parar]}; }
};

// Ports that "another program" holds, and how many stops are still to time out.
struct World {
  std::set<int> taken;
  int stopsTimingOut = 0;
  bool timedOutStopsLoseTheListener = false;  // the port could not be bound again after giving up
  int serversMade = 0;
};

class FakeServer : public ControlledServer {
 public:
  explicit FakeServer(World& w) : world_(w) {}
  void setPort(int p) override { port_ = p; }
  int port() const override { return port_; }
  void start() override {
    if (world_.taken.count(port_)) throw std::runtime_error("Could not bind socket. Address and port are already in use.");
    active_ = true;
  }
  void stop() override {
    if (world_.stopsTimingOut > 0) {
      --world_.stopsTimingOut;
      if (world_.timedOutStopsLoseTheListener) active_ = false;
      throw std::runtime_error("Terminate Thread Timeout");
    }
    active_ = false;
  }
  bool isActive() const override { return active_; }

 private:
  World& world_;
  int port_ = 0;
  bool active_ = false;
};

const std::string kRunning2001 = "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta 2001.";

class ServerForm : public ::testing::Test {
 protected:
  std::unique_ptr<TVantelServerForm> makeForm() {
    ServerFormSettings s{folder / "VantelWebService.ini", "VantelWebService", [this] { ++schemaChecks; }};
    return std::make_unique<TVantelServerForm>(surface, [this] {
      ++world.serversMade;
      return std::make_unique<FakeServer>(world);
    }, s);
  }
  std::string settings() {
    std::ifstream in(folder / "VantelWebService.ini", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  test::TempFolder folder;
  RecordingSurface surface;
  World world;
  int schemaChecks = 0;
};

THREADS_TEST_F(ServerForm, StartsRunningOrStoppedAfterAFailedStart) {
  struct Case {
    std::string ini;  // "" for no file
    std::set<int> taken;
    std::vector<std::string> events;
    std::pair<bool, bool> startStop;
  } cases[] = {
      {"", {}, {"tooltip Vantel - Servidor Mobile (Porta: 2001)", kRunning2001}, {false, true}},
      {"[geral]\nporta = 0x7D2\n", {}, {"tooltip Vantel - Servidor Mobile (Porta: 2002)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta 2002."}, {false, true}},
      {"", {2001}, {"tooltip Vantel - Servidor Mobile (Parado)",
        "error Informação 3000 O servidor Vantel Mobile não pode ser iniciado! Verifique se a porta 2001 está em uso noutra aplicação."},
       {true, false}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder / "VantelWebService.ini");
    if (!c.ini.empty()) test::writeFile(folder / "VantelWebService.ini", c.ini);
    world.taken = c.taken;
    surface = RecordingSurface();
    auto form = makeForm();
    EXPECT_EQ(surface.take(), std::vector<std::string>{"icon Vantel - Servidor Mobile"});
    EXPECT_EQ(surface.startStop(), std::make_pair(true, true));  // until start-up decides
    form->FormCreate();
    EXPECT_EQ(surface.take(), c.events) << c.ini;
    EXPECT_EQ(surface.startStop(), c.startStop) << c.ini;
    EXPECT_TRUE(surface.enabled[ShellCommand::DefinirPorta] && surface.enabled[ShellCommand::Sair]);
  }
  EXPECT_EQ(schemaChecks, 3);
  EXPECT_FALSE(std::filesystem::exists(folder / "VantelWebService.ini"));  // start-up never writes it
}

THREADS_TEST_F(ServerForm, SetPortCommand) {
  struct Case {
    bool runningBefore;
    std::optional<std::string> typed;
    std::set<int> taken;
    std::vector<std::string> events;  // after the dialog
    std::string settingsAfter;        // "" : unchanged
    bool runningAfter;
  } cases[] = {
      {true, "2002", {}, {"tooltip Vantel - Servidor Mobile (Porta: 2002)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta 2002."}, "2002", true},
      {true, " 2002", {}, {"tooltip Vantel - Servidor Mobile (Porta:  2002)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta  2002."}, "2002", true},
      {true, "$7D2", {}, {"tooltip Vantel - Servidor Mobile (Porta: $7D2)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta $7D2."}, "2002", true},
      {true, "2003", {2003}, {"tooltip Vantel - Servidor Mobile (Parado)",
        "error Informação 3000 O servidor Vantel Mobile não pode ser iniciado! Verifique se a porta 2003 está em uso noutra aplicação."},
       "2003", false},
      {false, "2002", {}, {}, "2002", false},
      {true, "abc", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "-1", {}, {"error box Erro | Porta Inválida!"}, "", true},
      // Whole numbers that no server can listen on: refused like any other bad port, before the
      // file is written or the server stopped.
      {true, "0", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "70000", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "65536", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "$10000", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "-2001", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {true, "2147483647", {}, {"error box Erro | Porta Inválida!"}, "", true},
      {false, "70000", {}, {"error box Erro | Porta Inválida!"}, "", false},
      {true, "65535", {}, {"tooltip Vantel - Servidor Mobile (Porta: 65535)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta 65535."}, "65535", true},
      {true, "+1", {}, {"tooltip Vantel - Servidor Mobile (Porta: +1)",
        "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta +1."}, "1", true},
      {true, std::nullopt, {}, {}, "", true},
  };
  // Every case through the port dialog (the desktop) and with the text already typed (vantelctl).
  for (bool throughDialog : {true, false}) {
    for (const auto& c : cases) {
      if (!throughDialog && !c.typed) continue;  // a cancelled dialog has no typed text
      std::string label = (throughDialog ? "dialog: " : "typed: ") + c.typed.value_or("<cancel>");
      test::writeFile(folder / "VantelWebService.ini", "; mine\r\n[GERAL]\r\nPORTA=2001\r\n");
      world = World();
      surface = RecordingSurface();
      auto form = makeForm();
      form->FormCreate();
      if (!c.runningBefore) form->Parar1Click();
      surface.take();
      world.taken = c.taken;
      int made = world.serversMade;
      std::vector<std::string> expected;
      if (throughDialog) {
        surface.dialogAnswers.push_back(c.typed);
        form->DefinirPorta1Click();
        expected.push_back("dialog Definir Porta | Insira a porta por onde este servidor comunica: | 2001");
      } else {
        form->definirPorta(c.typed);
      }
      expected.insert(expected.end(), c.events.begin(), c.events.end());
      EXPECT_EQ(surface.take(), expected) << label;
      std::string wanted = "; mine\r\n[GERAL]\r\nPORTA=" + (c.settingsAfter.empty() ? std::string("2001") : c.settingsAfter) + "\r\n";
      EXPECT_EQ(settings(), wanted) << label;
      EXPECT_EQ(form->serverActive(), c.runningAfter) << label;
      // A refused or cancelled port leaves the server that runs alone: it is neither stopped nor replaced.
      if (c.settingsAfter.empty()) {
        EXPECT_EQ(world.serversMade, made) << label;
      }
    }
  }
}

THREADS_TEST_F(ServerForm, StoppedServerTakesTheNewPortAtTheNextStart) {
  auto form = makeForm();
  form->FormCreate();
  form->Parar1Click();
  EXPECT_EQ(surface.take().back(), "info Informação 3000 O servidor Vantel Mobile está agora parado.");
  EXPECT_EQ(surface.tooltip, "Vantel - Servidor Mobile (Parado)");
  EXPECT_EQ(surface.startStop(), std::make_pair(true, false));
  form->definirPorta(std::string("2002"));
  EXPECT_TRUE(surface.take().empty());
  form->Iniciar1Click();
  EXPECT_EQ(surface.take(), (std::vector<std::string>{"tooltip Vantel - Servidor Mobile (Porta: 2002)",
                                                      "info Informação 3000 O servidor Vantel Mobile está agora em execução na porta 2002."}));
  EXPECT_EQ(surface.startStop(), std::make_pair(false, true));
}

THREADS_TEST_F(ServerForm, EscapingErrorsGoToTheGeneralErrorBox) {
  auto form = makeForm();
  form->FormCreate();
  surface.take();
  // A stop that times out: the box, and nothing else changes (the log says it gave up); a second
  // "Parar" stops.
  std::ostringstream log;
  diag::startDiagnosticLog(diag::Level::Info, log);
  world.stopsTimingOut = 1;
  form->Parar1Click();
  EXPECT_EQ(surface.take(), std::vector<std::string>{"error box Vantelwebservice | Terminate Thread Timeout."});
  diag::stopDiagnosticLog();
  EXPECT_NE(log.str().find(" error server.stop_gave_up reason=\"Terminate Thread Timeout\""), std::string::npos) << log.str();
  EXPECT_EQ(surface.startStop(), std::make_pair(false, true));
  EXPECT_TRUE(form->serverActive());
  form->Parar1Click();
  EXPECT_FALSE(form->serverActive());
  form->Iniciar1Click();
  surface.take();
  // A settings file that cannot be written: the port is neither applied nor the server restarted.
  std::filesystem::create_directory(folder / "VantelWebService.ini");
  int made = world.serversMade;
  form->definirPorta(std::string("2002"));
  EXPECT_EQ(surface.take(), std::vector<std::string>{"error box Vantelwebservice | Unable to write to " +
                                                     (folder / "VantelWebService.ini").string() + "."});
  EXPECT_EQ(world.serversMade, made);
  EXPECT_TRUE(form->serverActive());
  // At shutdown a stop that times out is shown too.
  world.stopsTimingOut = 1;
  form->FormDestroy();
  EXPECT_EQ(surface.take(), std::vector<std::string>{"error box Vantelwebservice | Terminate Thread Timeout."});
  form->Sair1Click();
  EXPECT_TRUE(surface.quitCalled);
}

THREADS_TEST_F(ServerForm, StopThatGivesUpShowsWhetherTheServerStillListens) {
  auto form = makeForm();
  form->FormCreate();
  surface.take();
  // Given up without a listener: shown stopped, and "Iniciar" brings the service back.
  world.stopsTimingOut = 1;
  world.timedOutStopsLoseTheListener = true;
  form->Parar1Click();
  EXPECT_EQ(surface.take(), (std::vector<std::string>{
                                "tooltip Vantel - Servidor Mobile (Parado)",
                                "info Informação 3000 O servidor Vantel Mobile está agora parado.",
                                "error box Vantelwebservice | Terminate Thread Timeout."}));
  EXPECT_EQ(surface.startStop(), std::make_pair(true, false));
  form->Iniciar1Click();
  EXPECT_TRUE(form->serverActive());
  EXPECT_EQ(surface.take().front(), "tooltip Vantel - Servidor Mobile (Porta: 2001)");
  // The same for a port change whose stop gave up: the new port is saved, what is shown is true.
  world.stopsTimingOut = 1;
  form->definirPorta(std::string("2002"));
  EXPECT_FALSE(form->serverActive());
  EXPECT_EQ(surface.startStop(), std::make_pair(true, false));
  EXPECT_EQ(surface.take().back(), "error box Vantelwebservice | Terminate Thread Timeout.");
  form->Iniciar1Click();
  EXPECT_TRUE(form->serverActive());
  EXPECT_EQ(surface.take().front(), "tooltip Vantel - Servidor Mobile (Porta: 2002)");
  // A shutdown whose stop gave up tells the program to end without destructors.
  world.stopsTimingOut = 1;
  world.timedOutStopsLoseTheListener = false;
  form->FormDestroy();
  EXPECT_TRUE(form->shutdownGaveUp());
}

// A database that keeps the start-up check waiting holds up the start for the check's patience at
// most: the server starts, the operator is told that the check goes on, and until it ends the
// program knows that it must not wait for it at its end.
THREADS_TEST_F(ServerForm, AStartUpCheckThatWaitsOnTheDatabaseDoesNotHoldUpTheStart) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> ended;
  ServerFormSettings settings{folder / "VantelWebService.ini", "VantelWebService", [released, &ended] {
                                released.wait();
                                ended.set_value();
                              }};
  settings.schemaCheckPatience = std::chrono::milliseconds(50);
  TVantelServerForm form(surface, [this] { return std::make_unique<FakeServer>(world); }, settings);
  surface.take();
  form.FormCreate();
  EXPECT_TRUE(form.serverActive());
  EXPECT_EQ(surface.take(),
            (std::vector<std::string>{"tooltip Vantel - Servidor Mobile (Porta: 2001)", kRunning2001,
                                      "info Informação 3000 A base de dados ainda não respondeu à verificação inicial; "
                                      "o servidor arrancou e a verificação continua."}));
  form.Parar1Click();
  form.Iniciar1Click();  // the commands act meanwhile
  EXPECT_TRUE(form.serverActive());
  form.FormDestroy();
  EXPECT_TRUE(form.shutdownGaveUp());  // the check still waits
  release.set_value();
  ended.get_future().wait();
  // The task reports its end right after the check returns.
  for (int i = 0; i < 1000 && form.shutdownGaveUp(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(form.shutdownGaveUp());
}

TEST(ErrorBox, TextAndTitleRules) {
  EXPECT_EQ(errorBoxText("Terminate Thread Timeout"), "Terminate Thread Timeout.");
  EXPECT_EQ(errorBoxText("Unable to write to /a/b.ini."), "Unable to write to /a/b.ini.");
  EXPECT_EQ(errorBoxText("Falhou!"), "Falhou!");  // "!" sorts before "."
  EXPECT_EQ(errorBoxText("x)"), "x)");
  EXPECT_EQ(errorBoxText("port 80"), "port 80.");
  EXPECT_EQ(errorBoxTitle("VantelWebService"), "Vantelwebservice");
  EXPECT_EQ(errorBoxTitle("VANTEL.server.exe"), "Vantel");
}

}  // namespace
}  // namespace vantel
