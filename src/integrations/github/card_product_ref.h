// A product on a card with the unit assigned to it, and its one JSON form: the object that
// card issue bodies carry in "product_refs" and that card rows store as a list in
// `product_refs_json`. All functions are pure and thread-safe.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.h"

namespace integrations::github {

// A product on a card: the product and the unit assigned to the card, if any.
struct CardProductRef {
  std::string product_id;
  std::optional<std::string> serial_id;

  bool operator==(const CardProductRef&) const = default;
};

// The references as a JSON array of objects, each with "product_id" then "serial_id" (null
// for none), members in that field order.
common::OrderedJson product_refs_json(const std::vector<CardProductRef>& refs);

// The compact text of `product_refs_json`, such as
// [{"product_id":"p1","serial_id":null}]; "[]" when empty.
std::string product_refs_to_json(const std::vector<CardProductRef>& refs);

// Reads that text strictly (`common::parse_json_strict`, `common::JsonFieldReader`): an array
// of objects whose "product_id" is a string and whose "serial_id" is a string, null or
// absent; other keys are ignored. A key given twice, or any other shape, fails with a text
// saying why.
[[nodiscard]] std::expected<std::vector<CardProductRef>, std::string> product_refs_from_json(
    std::string_view text);

// The references of `text` as `product_refs_from_json` reads them, or none when it does not
// read: the lenient reading of stored card rows, where an unreadable list counts as empty.
std::vector<CardProductRef> product_refs_or_empty(std::string_view text);

}  // namespace integrations::github
