/*
 * Formats a GitHub error for log lines.
 */
#include "integrations/github/gh_error.h"

#include "common/debug_form.h"

namespace integrations::github {

std::string GhError::to_debug() const {
  switch (kind) {
    case Kind::Unauthorized:
      return "Unauthorized";
    case Kind::NotFound:
      return "NotFound";
    case Kind::Transport:
      // Transport leaves the switch so that its message is quoted after it.
      break;
  }
  return common::debug_variant("Transport", common::debug_quote(message));
}

}  // namespace integrations::github
