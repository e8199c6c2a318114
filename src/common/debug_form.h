// Debug form of values, as log lines and handed-on error texts print them.
//
// Texts are written in double quotes with backslash escapes; optional values as None or
// Some(...); enumeration values as their variant name, followed by the payload's debug
// form in parentheses when the variant carries one. All functions are pure and
// thread-safe.
//
// How the core renders its values, one way for each kind:
//   - An error type (the error half of a `std::expected`) renders itself through member
//     functions: `std::string to_debug() const` gives its debug form (the variant name, then
//     the payload's debug form in parentheses), and `std::string to_message() const` its
//     plain message, where a message is handed on or shown. A type has the members its
//     callers use. Callers render an error only through these members, never by reading its
//     fields or through a free function.
//   - Every other value (records such as a card snapshot, plain enumerations such as an edit
//     state) has a free `to_debug(value)` overload beside its type, built from the helpers
//     below.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// "[" + each item's form, joined by ", " + "]"; "[]" for none.
template <class T, class Form>
std::string debug_list(const std::vector<T>& items, Form&& form) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += form(items[i]);
  }
  out += "]";
  return out;
}

// The list of quoted texts, such as ["a", "b"].
std::string debug_list(const std::vector<std::string>& items);

// "true" or "false".
std::string debug_bool(bool value);

// A record: `name` + " { " + each field as "field: form", joined by ", " + " }"; `name` + " {}"
// without fields. The field forms are already debug forms.
std::string debug_struct(std::string_view name,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields);

// An enumeration variant with a payload: `variant` + "(" + `payload_debug` + ")". The
// payload is already in its debug form (a quoted text, a number, ...).
std::string debug_variant(std::string_view variant, std::string_view payload_debug);

}  // namespace common
