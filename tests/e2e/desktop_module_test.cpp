// The real executable with a display named but no desktop to be had: whether the desktop module
// beside it is missing, is no module at all, or loads and finds no graphical session, the program
// starts on the headless surface (standard output and the control socket) and serves. Only a
// module that fails to load is reported, on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/desktop_module.h"
#include "tests/e2e/running_server.h"

#ifndef VANTEL_DESKTOP_MODULE
#error "VANTEL_DESKTOP_MODULE must name the desktop module (empty when it is not built)"
#endif

namespace vantel::test {
namespace {

constexpr const char* kNotLoadedReport = "no desktop surface, running without it";

enum class Module { Absent, NotAModule, Built };

struct Case {
  const char* name;
  Module module;
  bool reported;
};

class WithADisplayButNoDesktop : public testing::TestWithParam<Case> {};

TEST_P(WithADisplayButNoDesktop, TheProgramServesHeadless) {
  const Case& c = GetParam();
  RunningServer server;
  std::filesystem::path beside = server.folder() / kDesktopModuleName;
  if (c.module == Module::NotAModule) writeFile(beside, "this is not a shared object\n");
  if (c.module == Module::Built) {
    if (std::string(VANTEL_DESKTOP_MODULE).empty()) GTEST_SKIP() << "built without the desktop surface";
    std::filesystem::copy_file(VANTEL_DESKTOP_MODULE, beside);
  }
  // A display that is named but cannot be opened: a Wayland socket that does not exist in the
  // server's private runtime directory, and no X display.
  server.setEnvironment("WAYLAND_DISPLAY", "no-such-display");

  ASSERT_TRUE(server.start()) << server.output() << server.errors();
  EXPECT_EQ(server.request("GET / HTTP/1.1\r\n\r\n").status, 200);
  auto [code, out] = server.ctl({"estado"});
  EXPECT_EQ(code, 0) << "no control socket: the headless surface is not in use";
  EXPECT_EQ(out, "tooltip: Vantel - Servidor Mobile (Porta: " + std::to_string(server.port()) + ")\n");
  EXPECT_EQ(server.stop(), 0);
  EXPECT_EQ(server.errors().find(kNotLoadedReport) != std::string::npos, c.reported) << server.errors();
}

INSTANTIATE_TEST_SUITE_P(DesktopModule, WithADisplayButNoDesktop,
                         testing::Values(Case{"Absent", Module::Absent, false},
                                         Case{"NotASharedObject", Module::NotAModule, true},
                                         Case{"LoadsWithoutASession", Module::Built, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::test
