// Debug form of values, as log lines and handed-on error texts print them.
//
// Texts are written in double quotes with backslash escapes; optional values as None or
// Some(...); enumeration values as their variant name, followed by the payload's debug
// form in parentheses when the variant carries one. All functions are pure and
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// Returns `text` in double quotes. Escapes: \" \\ \n \r \t \0, and every other control
// character (U+0000 to U+001F, U+007F to U+009F) as \u{hex} in lower-case hexadecimal. Other bytes,
// UTF-8 sequences included, are copied unchanged.
std::string debug_quote(std::string_view text);

// "None", or "Some(" + the quoted text + ")".
std::string debug_optional(const std::optional<std::string>& value);

// "None", or "Some(" + `form(*value)` + ")" for any value type.
template <class T, class Form>
std::string debug_optional(const std::optional<T>& value, Form&& form) {
  if (!value) return "None";
  return "Some(" + std::string(form(*value)) + ")";
}

// An enumeration variant with a payload: `variant` + "(" + `payload_debug` + ")". The
// payload is already in its debug form (a quoted text, a number, ...).
std::string debug_variant(std::string_view variant, std::string_view payload_debug);

}  // namespace common
