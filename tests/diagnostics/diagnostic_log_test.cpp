/*
 * Checks the diagnostic log inside the test process: how fields become text, which levels get
 * through, how the file is rotated by size, and how a flood is cut to a few lines and summaries.
 * The tests write events to a string stream or a temporary folder and read the text back as lines.
 * startDiagnosticLog and stopDiagnosticLog share one log without a handle, so a test has to stop
 * it before the stream or folder it writes to goes away.
 */
#include "diagnostics/diagnostic_log.h"
#include "diagnostics/throttled_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vantel::diag {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows ends lines with CR LF
    lines.push_back(line);
  }
  return lines;
}

// The time at the start of a line: local time with milliseconds and the offset from UTC.
bool startsWithTime(const std::string& line) {
  // A 'd' stands for a digit, '+' for either sign, and other characters for themselves. The
  // pattern ends with the space before the level, 30 characters in all.
  const std::string pattern = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd ";
  if (line.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i], c = line[i];
    bool fits = p == 'd' ? (c >= '0' && c <= '9') : p == '+' ? (c == '+' || c == '-') : c == p;
    if (!fits) return false;
  }
  return true;
}

// A line without its time.
std::string withoutTime(const std::string& line) { return line.substr(line.find(' ') + 1); }

// out_ is a member, and TearDown runs before it is destroyed, even when an ASSERT leaves the test
// early, so the log is not left holding a stream that is gone.
class Log : public ::testing::Test {
 protected:
  void TearDown() override { stopDiagnosticLog(); }
  std::ostringstream out_;
};

// Values are written bare when they can be, quoted and escaped otherwise: one event, one line.
TEST(EventText, FieldsAreWrittenSoThatEachEventStaysOneLine) {
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"8080", "8080"},
      {"", "\"\""},
      {"Erro ao comunicar com a base de dados!", "\"Erro ao comunicar com a base de dados!\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"two\r\nlines\tand\x01", "\"two\\r\\nlines\\tand\\x01\""},
      {"Tomé", "Tomé"},
  };
  // CR, LF and tab get their short escapes, the byte 0x01 a hexadecimal one, and the UTF-8 bytes
  // of "Tomé" need no quotes.
  for (const Case& c : cases) EXPECT_EQ(eventText("e", {Field("v", c.value)}), "e v=" + c.written) << c.value;
  EXPECT_EQ(eventText("database.reachable", {Field("down_for", 12.34s), Field("port", 8080), Field("retried", true)}),
            "database.reachable down_for=12.3s port=8080 retried=yes");
}

TEST_F(Log, ALineHoldsTheLocalTimeWithItsOffsetTheLevelAndTheEvent) {
  startDiagnosticLog(Level::Info, out_);
  logEvent(Level::Warning, "database.unreachable", {Field("sqlstate", "08001")});
  auto lines = linesOf(out_.str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(startsWithTime(lines[0])) << lines[0];
  EXPECT_EQ(withoutTime(lines[0]), "warning database.unreachable sqlstate=08001");
}

TEST_F(Log, OnlyEventsAtTheChosenLevelOrAboveAreWritten) {
  struct Case {
    Level chosen;
    std::vector<std::string> written;
  } cases[] = {
      {Level::Debug, {"debug", "info", "warning", "error"}},
      {Level::Info, {"info", "warning", "error"}},
      {Level::Error, {"error"}},
      {Level::Off, {}},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    startDiagnosticLog(c.chosen, out);
    for (Level level : {Level::Debug, Level::Info, Level::Warning, Level::Error}) logEvent(level, "e");
    stopDiagnosticLog();  // before the stream goes
    std::vector<std::string> written;
    // The level lies between the first space, after the time, and the last, before "e"; this works
    // because the event has no fields. With spaces at 29 and 37 the length is 37 - 29 - 1 = 7,
    // "warning".
    for (const std::string& line : linesOf(out.str())) written.push_back(line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1));
    EXPECT_EQ(written, c.written) << levelName(c.chosen);
  }
  EXPECT_EQ(levelNamed("WARNING"), Level::Warning);
  EXPECT_EQ(levelNamed("verbose"), std::nullopt);
}

TEST_F(Log, TheFileIsRotatedBySizeKeepingTheFilesAsked) {
  // The seed and the fixture's address keep test processes running side by side apart; what an
  // earlier run left under the same name is removed first.
  auto folder = std::filesystem::temp_directory_path() / ("vantel-log-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  LogDestination destination;
  destination.file = folder / "VantelWebService.log";
  destination.maxFileBytes = 4096;
  destination.keptFiles = 3;
  startDiagnosticLog(Level::Info, destination);
  EXPECT_EQ(diagnosticLogLocation(), destination.file.string());
  // A line takes about 75 bytes, so 400 of them make some 30,000, over seven times the limit of
  // one file: rotation has to happen often enough for old files to be dropped.
  for (int i = 0; i < 400; ++i) logEvent(Level::Info, "call.answered", {Field("operation", "GetTables"), Field("n", i)});
  stopDiagnosticLog();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
    EXPECT_LE(std::filesystem::file_size(entry.path()), 4096u) << names.back();
  }
  std::sort(names.begin(), names.end());
  // keptFiles counts the live file too: 3 means that one and two numbered ones. Digits sort before
  // letters, so the live file comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"VantelWebService.1.log", "VantelWebService.2.log", "VantelWebService.log"}));
  {
    std::ifstream last(destination.file);
    std::string text((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("n=399"), std::string::npos);
  }
  std::filesystem::remove_all(folder);
}

// A flood writes a few whole lines and one summary per reason and interval; the counts add up.
TEST_F(Log, AFloodOfEventsWritesAFewLinesAndSummaries) {
  startDiagnosticLog(Level::Info, out_);
  ThrottledEvents refused("request.refused", Level::Warning, "reason", 10s, 5);
  const auto start = ThrottledEvents::Clock::now();
  for (int i = 0; i < 50'000; ++i) {
    // The time is handed in, so nothing waits. The last event, i = 49,999, falls at 24,999 ms, in
    // the third interval of 10 s.
    auto now = start + std::chrono::milliseconds(i / 2);  // 25 s of refusals
    refused.record(i % 10 == 0 ? "not-allowed" : "body-too-large", {Field("client", "127.0.0.2")}, now);
  }
  // No later event comes to close the third interval, so its summary has to be asked for, at a
  // time past its end at about 30 s.
  refused.flushIfDue(start + 31s);
  auto lines = linesOf(out_.str());
  EXPECT_LE(lines.size(), 3u * 2u * (5u + 1u));  // three intervals, two reasons: five whole lines and a summary each
  std::uint64_t whole = 0, summarized = 0;
  const std::string summary = "warning request.refused.summary count=";
  for (const std::string& line : lines) {
    std::string text = withoutTime(line);
    if (text.rfind(summary, 0) == 0) {
      // The count runs from the end of the prefix to this space. If 5 of the first interval's
      // 2,000 "not-allowed" events are written whole, its summary has to say 1995.
      std::size_t end = text.find(' ', summary.size());
      EXPECT_EQ(text.substr(end), text.find("not-allowed") != std::string::npos ? " seconds=10 reason=not-allowed"
                                                                               : " seconds=10 reason=body-too-large");
      summarized += std::stoull(text.substr(summary.size(), end - summary.size()));
    } else if (text == "warning request.refused reason=not-allowed client=127.0.0.2" ||
               text == "warning request.refused reason=body-too-large client=127.0.0.2") {
      ++whole;
    } else {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(whole + summarized, 50'000u);
  auto totals = refused.totals();
  EXPECT_EQ(totals["not-allowed"], 5'000u);
  EXPECT_EQ(totals["body-too-large"], 45'000u);
}

}  // namespace
}  // namespace vantel::diag
