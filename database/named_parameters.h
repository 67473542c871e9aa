// Turns a statement with named parameters (":name") into the positional form ODBC takes ("?"),
// remembering which name stands at each position. Text inside quotes, "::" and batch variables
// ("@name") are left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel {

struct PositionalStatement {
  std::string text;                 // the statement with "?" in place of each parameter
  std::vector<std::string> names;   // the parameter name (as written) at each "?", in order
};

PositionalStatement toPositional(std::string_view statement);

// The lines of a statement joined into one text, each line followed by CR LF.
std::string joinStatementLines(const std::vector<std::string_view>& lines);

}  // namespace vantel
