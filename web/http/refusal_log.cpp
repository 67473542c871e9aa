/*
 * Holds the process's single refusal log and maps refusal statuses to reason texts.
 */
#include "web/http/refusal_log.h"

namespace vantel::http {

diag::ThrottledEvents& refusalLog() {
  // Never deleted, so threads still refusing requests during static destruction can use it.
  static diag::ThrottledEvents& log = *new diag::ThrottledEvents("request.refused", diag::Level::Warning);
  return log;
}

std::string_view refusalReason(int status) {
  switch (status) {
    case 413: return "body-too-large";
    case 414: return "request-line-too-long";
    case 431: return "header-too-large";
    // 400, but also 0, the unanswered refusal.
    default: return "malformed";
  }
}

}  // namespace vantel::http
