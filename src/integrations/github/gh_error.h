// The error of every GitHub operation run through the command-line tool `gh`: the issues
// client's and the project-row source's. Code that only reports or passes on such an error
// includes this header alone.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace integrations::github {

// How a `gh` run failed.
struct GhError {
  enum class Kind {
    Unauthorized,  // the tool's error text speaks of missing rights
    NotFound,      // the tool's error text says the issue or repository does not exist
    Transport,     // every other failure, of the tool or of the client itself
  };

  Kind kind = Kind::Transport;
  std::string message;  // Transport only: the failure's text; empty for the other kinds

  static GhError unauthorized() { return {Kind::Unauthorized, {}}; }
  static GhError not_found() { return {Kind::NotFound, {}}; }
  static GhError transport(std::string message) { return {Kind::Transport, std::move(message)}; }

  // The debug form used in log lines: Unauthorized, NotFound, or Transport("<message>")
  // with the message quoted and escaped as common::debug_quote does.
  std::string to_debug() const;

  bool operator==(const GhError&) const = default;
};

// The result of a GitHub operation: its value, or how it failed.
template <class T>
using GhResult = std::expected<T, GhError>;

}  // namespace integrations::github
