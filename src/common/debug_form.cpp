/*
 * Builds debug strings by appending to a fresh std::string. debug_quote walks the text byte by
 * byte and escapes quotes, backslashes and control characters. The other helpers only wrap forms
 * that are already rendered in the None/Some, list, record and variant shapes. The text overloads
 * pass debug_quote in as the form.
 */
#include "common/debug_form.h"

#include <cstdio>

namespace common {
namespace {

// Appends the escape of control character `code`: \u{hex}, lower-case.
void append_code_escape(std::string& out, unsigned code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
  out += buffer;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // U+0080 to U+009F (C2 80 to C2 9F in UTF-8) are control characters too.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        append_code_escape(out, next);
        ++i;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          append_code_escape(out, byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
  return debug_optional(value, [](const std::string& text) { return debug_quote(text); });
}

std::string debug_list(const std::vector<std::string>& items) {
  return debug_list(items, [](const std::string& text) { return debug_quote(text); });
}

std::string debug_bool(bool value) { return value ? "true" : "false"; }

std::string debug_struct(std::string_view name,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string out(name);
  // With no fields the result is "name {}", not "name {  }".
  if (fields.size() == 0) return out + " {}";
  out += " { ";
  bool first = true;
  for (const auto& [field, form] : fields) {
    if (!first) out += ", ";
    first = false;
    out += field;
    out += ": ";
    out += form;
  }
  out += " }";
  return out;
}

std::string debug_variant(std::string_view variant, std::string_view payload_debug) {
  std::string out(variant);
  out.push_back('(');
  out += payload_debug;
  out.push_back(')');
  return out;
}

}  // namespace common
