// The kinds of request method that routes filter on.
#pragma once

#include <string_view>

namespace vantel::http {

enum class MethodKind { Any, Get, Put, Post, Head };

// The kind of an upper-cased method: GET, PUT, POST or HEAD by name, Any for everything else.
constexpr MethodKind methodKindOf(std::string_view method) {
  if (method == "GET") return MethodKind::Get;
  if (method == "PUT") return MethodKind::Put;
  if (method == "POST") return MethodKind::Post;
  if (method == "HEAD") return MethodKind::Head;
  return MethodKind::Any;
}

}  // namespace vantel::http
