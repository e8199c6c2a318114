/*
 * Writes and reads the JSON list of a card's product references: product_refs_json builds the
 * ordered value, product_refs_to_json makes it compact text, product_refs_from_json reads such
 * text back strictly, and product_refs_or_empty wraps that reading for stored rows.
 */
#include "integrations/github/card_product_ref.h"

#include <utility>

#include "common/json.h"

namespace integrations::github {

common::OrderedJson product_refs_json(const std::vector<CardProductRef>& refs) {
  common::OrderedJson array = common::OrderedJson::array();
  for (const CardProductRef& ref : refs) {
    common::OrderedJson object = common::OrderedJson::object();
    object["product_id"] = ref.product_id;
    // An absent unit is written as an explicit null rather than left out, so every object has both
    // keys.
    object["serial_id"] =
        ref.serial_id ? common::OrderedJson(*ref.serial_id) : common::OrderedJson(nullptr);
    array.push_back(std::move(object));
  }
  return array;
}

std::string product_refs_to_json(const std::vector<CardProductRef>& refs) {
  return common::to_compact_json(product_refs_json(refs));
}

std::expected<std::vector<CardProductRef>, std::string> product_refs_from_json(
    std::string_view text) {
  auto parsed = common::parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_array()) {
    return std::unexpected(std::string("invalid type: expected an array of product references"));
  }
  std::vector<CardProductRef> refs;
  refs.reserve(parsed->size());
  for (const common::Json& item : *parsed) {
    common::JsonFieldReader reader(item);
    CardProductRef ref;
    ref.product_id = reader.text("product_id");
    ref.serial_id = reader.optional_text("serial_id");
    // One bad item fails the whole list; no partial list is returned.
    if (reader.error()) return std::unexpected(*reader.error());
    refs.push_back(std::move(ref));
  }
  return refs;
}

std::vector<CardProductRef> product_refs_or_empty(std::string_view text) {
  if (text == "[]") return {};  // what most rows hold, without building a JSON value
  auto refs = product_refs_from_json(text);
  // Any failure, even of a single item, yields an empty list; a text such as "[ ]" also gives an
  // empty list, but through the full parse.
  return refs ? std::move(*refs) : std::vector<CardProductRef>();
}

}  // namespace integrations::github
