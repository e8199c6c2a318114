/*
 * Parses JSON through nlohmann's SAX interface into StrictBuilder. The builder assembles the value
 * tree itself, so it can stop at a duplicate key or at nesting past kMaxJsonDepth and record why.
 * parse_json_strict and parse_json_array_sequence_strict both drive it and hand back its reason as
 * the error text. The file also holds a JSON pointer walker and a field reader that keeps only its
 * first failure. Dump wrappers write invalid UTF-8 as U+FFFD.
 */
#include "common/json.h"

#include <algorithm>
#include <limits>
#include <spanstream>
#include <vector>

namespace common {
namespace {

// Builds the value tree like nlohmann's own DOM parser, and refuses duplicate keys and
// excessive nesting.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(nullptr) != nullptr; }
  bool boolean(bool value) override { return add(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return add(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return add(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return add(value) != nullptr;
  }
  bool string(string_t& value) override { return add(std::move(value)) != nullptr; }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& value) override {
    // Checks the key against the members already added to the innermost open object. In
    // {"a":1,"a":2}, the second "a" fails with duplicate key "a".
    if (open_.back()->contains(value)) {
      error_ = "duplicate key \"" + value + "\"";
      return false;
    }
    key_ = std::move(value);
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The parser's message carries the byte position of the failure.
    error_ = ex.what();
    return false;
  }

  Json& result() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Places a finished value in one of three spots: as the root when nothing is open, appended to
  // the innermost open array, or under the last key given to the innermost open object. It returns
  // the value's new address so that open can track it. Only the innermost container is ever
  // changed, and its earlier children are already closed, so a reallocation cannot invalidate a
  // pointer held in open_.
  Json* add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool open(Json empty) {
    // The depth is the number of containers now open. The 128th container opened inside 127 others
    // is accepted; the 129th fails.
    if (open_.size() >= kMaxJsonDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    Json* container = add(std::move(empty));
    open_.push_back(container);
    return true;
  }

  bool close() {
    // The parser calls end only after a matching start, so open_ holds at least one container
    // here.
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  StrictBuilder builder;
  // The final true makes the parse strict, so any text after the value, other than white space,
  // fails it.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                  nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    // A failed parse with no recorded reason gets the generic text.
    return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  // The lexer takes a raw NUL for the end of the input, so a parse that succeeded may have
  // stopped at one with text still to come. Inside a string a NUL fails the parse itself.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("unexpected NUL byte at byte " + std::to_string(nul));
  }
  return std::move(builder.result());
}

const Json* find_json_pointer(const Json& value, std::string_view pointer) {
  // The empty pointer names the whole value; any other pointer must begin with '/'.
  if (pointer.empty()) return &value;
  if (pointer.front() != '/') return nullptr;
  const Json* current = &value;
  std::size_t start = 1;
  while (true) {
    // Each token runs to the next '/' or to the end. In "/a//b" the middle token is empty and
    // matches an object key "".
    const std::size_t end = std::min(pointer.find('/', start), pointer.size());
    std::string token;
    for (std::size_t i = start; i < end; ++i) {
      if (pointer[i] != '~') {
        token.push_back(pointer[i]);
      } else if (i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token.push_back(pointer[++i] == '0' ? '~' : '/');
      } else {
        return nullptr;
      }
    }
    if (current->is_object()) {
      const auto found = current->find(token);
      if (found == current->end()) return nullptr;
      current = &*found;
    } else if (current->is_array()) {
      // An index has 1 to 19 digits and no leading zero unless it is "0" itself, so stoull cannot
      // throw: 19 digits stay below 2^64. "01", "-1" and "-" give nullptr.
      const bool plain_index = !token.empty() && token.size() <= 19 &&
                               (token == "0" || token.front() != '0') &&
                               token.find_first_not_of("0123456789") == std::string::npos;
      if (!plain_index) return nullptr;
      const std::size_t index = std::stoull(token);
      if (index >= current->size()) return nullptr;
      current = &(*current)[index];
    } else {
      return nullptr;
    }
    // After the last token the walk returns; otherwise it resumes just past the slash.
    if (end == pointer.size()) return current;
    start = end + 1;
  }
}

std::string json_string_or(const Json* value, std::string_view fallback) {
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return std::string(fallback);
}

JsonFieldReader::JsonFieldReader(const Json& value) : object_(value) {
  if (!object_.is_object()) fail("invalid type: expected an object");
}

std::string JsonFieldReader::text(std::string_view key) {
  const Json* value = find(key, true);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    fail("invalid type for field \"" + std::string(key) + "\": expected a string");
    return {};
  }
  return value->get<std::string>();
}

std::optional<std::string> JsonFieldReader::optional_text(std::string_view key) {
  const Json* value = find(key, false);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // A present value is read again through text, so a non-string fails with the same message a
  // required field would give. A missing key or null already returned none above.
  std::string read = text(key);
  if (error_) return std::nullopt;
  return read;
}

std::uint32_t JsonFieldReader::u32(std::string_view key) {
  const Json* value = find(key, true);
  if (value == nullptr) return 0;
  // nlohmann stores non-negative integers as unsigned, so a negative number (signed), a fraction
  // (float) and 4294967296 (too large) all fail here.
  if (!value->is_number_unsigned() ||
      value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    fail("invalid type for field \"" + std::string(key) +
         "\": expected an unsigned 32-bit integer");
    return 0;
  }
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

const Json* JsonFieldReader::find(std::string_view key, bool required) {
  // Once the read has failed, every later read stops here and its caller returns an empty value.
  if (error_) return nullptr;
  const auto it = object_.find(key);
  if (it == object_.end()) {
    if (required) fail("missing field \"" + std::string(key) + "\"");
    return nullptr;
  }
  return &*it;
}

void JsonFieldReader::fail(std::string reason) {
  // Only the first reason is kept, so later failures do not overwrite it.
  if (!error_) error_ = std::move(reason);
}

namespace {

template <class Value>
std::string dump(const Value& value, int indent) {
  return value.dump(indent, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

std::string to_compact_json(const Json& value) { return dump(value, -1); }
std::string to_compact_json(const OrderedJson& value) { return dump(value, -1); }

std::string to_pretty_json(const Json& value) { return dump(value, 2); }
std::string to_pretty_json(const OrderedJson& value) { return dump(value, 2); }

std::expected<std::vector<Json>, std::string> parse_json_array_sequence_strict(
    std::string_view text) {
  // A stream input stops right after each array's closing bracket when the parse is not
  // strict about trailing text, which lets the next array start there.
  std::ispanstream in(std::span<const char>(text.data(), text.size()));
  // Skips JSON white space and reports whether any input is left.
  const auto skip_white_space = [&in] {
    for (int c = in.peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in.peek()) {
      in.get();
    }
    return in.peek() != std::char_traits<char>::eof();
  };
  std::vector<Json> elements;
  std::size_t arrays = 0;
  while (skip_white_space()) {
    // Every value must open with '['. In "[1] {}" this fails at byte 4.
    if (in.peek() != '[') {
      return std::unexpected("expected a JSON array at byte " +
                             std::to_string(static_cast<std::size_t>(in.tellg())));
    }
    StrictBuilder builder;
    // With strict false the parse stops after the closing bracket and leaves the rest in the
    // stream for the next round. An array left unclosed still fails.
    if (!Json::sax_parse(in, &builder, nlohmann::detail::input_format_t::json, false)) {
      return std::unexpected(builder.error().empty() ? std::string("invalid JSON")
                                                     : builder.error());
    }
    // The root is an array because its text began with '['. Its elements are moved out in order,
    // so "[1,2] [3]" gives 1, 2, 3.
    for (Json& element : builder.result()) elements.push_back(std::move(element));
    ++arrays;
  }
  // Empty text, or text that is only white space, arrives here without reading any array.
  if (arrays == 0) return std::unexpected(std::string("expected a JSON array, found no value"));
  return elements;
}

}  // namespace common
