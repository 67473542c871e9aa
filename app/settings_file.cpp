/*
 * Reads and changes single values in the INI settings file, working on its whole text in memory.
 * splitLines cuts the text into lines that remember their offsets; iniValue searches them, and
 * withIniValue uses the offsets to splice in one value and leave every other byte as it was. The
 * read functions load the file afresh on each call and treat one they cannot read like one without
 * the key. writePort is stricter, since it replaces the file.
 */
#include "app/settings_file.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/ascii_text.h"
#include "base/read_only_file.h"
#include "base/text_encoding.h"
#include "base/whole_number.h"

namespace vantel {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text is a view into the caller's buffer, so a Line must not outlive it. "a=1\r\nb" gives
// {"a=1", 0, 5} and {"b", 5, 6}: the gap between the text's end and `end` is the line end.
struct Line {
  std::string_view text;  // without its line end
  size_t begin;           // offset of the line in the file
  size_t end;             // offset just past its line end
};

// The lines of the file; a UTF-8 byte-order mark before the first (Notepad writes one) is no part of
// it, and stays where it is when the file is written again.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view body = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    lines.push_back({body, pos, end});
    pos = end;
  }
  return lines;
}

// The section named by a "[name]" line, or nothing.
std::optional<std::string_view> sectionName(std::string_view line) {
  std::string_view t = trimmed(line, kLineBlanks);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return trimmed(t.substr(1, t.size() - 2), kLineBlanks);
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyOf(std::string_view line) {
  std::string_view t = trimmed(line, kLineBlanks);
  // Lines starting with ';' are comments, so a commented-out key is never matched or rewritten.
  if (t.empty() || t.front() == ';') return std::nullopt;
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimmed(t.substr(0, eq), kLineBlanks);
}

// The file's bytes; nothing when it is missing or cannot be read as a file.
std::optional<std::string> settingsText(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    return readWholeFile(file);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

// The first match wins. Sections of the same name count as one here, as the search goes on past
// other sections. A key with nothing after '=' gives an empty string, which callers can tell from
// a missing key.
std::optional<std::string> iniValue(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  for (const Line& line : splitLines(text)) {
    if (auto name = sectionName(line.text)) {
      inSection = equalsIgnoringAsciiCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto k = keyOf(line.text); k && equalsIgnoringAsciiCase(*k, key)) {
      return std::string(trimmed(line.text.substr(line.text.find('=') + 1), kLineBlanks));
    }
  }
  return std::nullopt;
}

std::string withIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  // New lines follow the file's own line ends: CRLF if it has one anywhere or is empty, else LF.
  std::string eol = text.find("\r\n") != std::string_view::npos || text.empty() ? "\r\n" : "\n";
  std::vector<Line> lines = splitLines(text);
  std::optional<size_t> sectionLine;
  size_t insertAt = 0;  // offset just past the section's last non-blank line
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = sectionName(lines[i].text)) {
      if (sectionLine) break;  // the next section: the key is missing from ours
      if (equalsIgnoringAsciiCase(*name, section)) {
        sectionLine = i;
        insertAt = lines[i].end;
      }
      continue;
    }
    if (!sectionLine) continue;
    if (auto k = keyOf(lines[i].text); k && equalsIgnoringAsciiCase(*k, key)) {
      // Only what follows '=' is replaced. The key keeps its spelling and the line its end, but
      // blanks before the old value go: "Port = 80\r\n" set to 90 becomes "Port =90\r\n".
      std::string out(text.substr(0, lines[i].begin));
      size_t eq = lines[i].text.find('=');
      out += lines[i].text.substr(0, eq + 1);
      out += value;
      out += text.substr(lines[i].begin + lines[i].text.size());
      return out;
    }
    // Blank lines do not move the insertion point, so a new key joins the section's last entry: in
    // "[A]\nx=1\n\n[B]\n" it goes in at offset 8, ahead of the blank line.
    if (!trimmed(lines[i].text, kLineBlanks).empty()) insertAt = lines[i].end;
  }
  std::string entry = std::string(key) + "=" + std::string(value) + eol;
  if (sectionLine) {
    std::string out(text.substr(0, insertAt));
    // The section may end the file without a line end; without this the entry would run on from
    // its last line.
    if (!out.empty() && out.back() != '\n') out += eol;
    return out + entry + std::string(text.substr(insertAt));
  }
  // No such section yet: it is appended after a blank line, or starts the text when that is empty.
  std::string out(text);
  if (!out.empty() && out.back() != '\n') out += eol;
  if (!out.empty()) out += eol;
  return out + "[" + std::string(section) + "]" + eol + entry;
}

std::optional<int> parsePortNumber(std::string_view text) {
  auto value = parseWholeNumber(trimmed(text, kLineBlanks));
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

int readPort(const std::filesystem::path& file) {
  auto text = settingsText(file);
  if (!text) return kDefaultPort;
  auto value = iniValue(*text, kSettingsSection, kPortKey);
  if (!value) return kDefaultPort;
  // A value that is not a whole number falls back to the default port, just as a missing one does.
  return parsePortNumber(*value).value_or(kDefaultPort);
}

std::optional<std::string> readClientNetworks(const std::filesystem::path& file) {
  auto text = settingsText(file);
  if (!text) return std::nullopt;
  return iniValue(*text, kSettingsSection, kClientsKey);
}

std::optional<std::string> readLogLevel(const std::filesystem::path& file) {
  auto text = settingsText(file);
  if (!text) return std::nullopt;
  return iniValue(*text, kSettingsSection, kLogLevelKey);
}

void writePort(const std::filesystem::path& file, int port) {
  const std::string unwritable = "Unable to write to " + utf8OfPath(std::filesystem::absolute(file)) + ".";
  std::error_code ec;
  auto text = settingsText(file);
  // A path that exists but gave no text is refused: going on would replace its contents with the
  // port setting alone.
  if (!text && std::filesystem::exists(file, ec)) throw std::runtime_error(unwritable);
  std::string updated = withIniValue(text.value_or(""), kSettingsSection, kPortKey, std::to_string(port));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << updated;
  // Closed before the check, because buffered output may fail only when it is flushed.
  out.close();
  if (!out) throw std::runtime_error(unwritable);
}

}  // namespace vantel
