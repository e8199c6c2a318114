// The records GitHub issues carry as JSON in their bodies, the fenced form a card body is
// written in, the tolerant reading of product and unit bodies, the one-line title of a
// card issue and the form of a note posted as a comment. Pure text work; every function is
// thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.h"
#include "integrations/github/card_product_ref.h"

namespace integrations::github {

// The record a card issue carries (written only).
struct CardIssueBody {
  std::uint32_t schema_version = 0;
  std::string card_id;
  std::string recipient_key;
  std::optional<std::string> shopify_order_id;
  std::vector<CardProductRef> product_refs;
  std::optional<std::string> shipment_status;
  std::optional<std::string> shipment_status_date;
};

// The record a product issue carries (read only).
struct ProductIssueBody {
  std::uint32_t schema_version = 0;
  std::string product_id;
  std::optional<std::string> image_url;
  std::optional<std::string> shopify_product_url;

  bool operator==(const ProductIssueBody&) const = default;
};

// The record a product's unit sub-issue carries (read only).
struct ProductUnitIssueBody {
  std::uint32_t schema_version = 0;
  std::string serial_id;
  std::string product_id;
  std::string state;  // the unit's state, such as "Available" or "Returned"
  std::optional<std::string> assigned_card_id;

  bool operator==(const ProductUnitIssueBody&) const = default;
};

// The card record as a JSON object with all seven keys (absent values as null), inside a
// json fence.
std::string render_card_issue_body(const CardIssueBody& body);

// "```json\n" + the pretty form of `value` (keys in byte order, two-blank indentation) +
// "\n```", with no line end after the closing fence. Every backtick of a run of three or
// more inside a string is written as "\u0060", so no text ends the fence early and
// `extract_fenced_json` reads back `value` itself; shorter runs are written as they are.
std::string wrap_json_fence(const common::Json& value);

// The JSON value of an issue body: the text of its first fenced block ("```json" or a bare
// "```" fence) or, without a fence, the whole trimmed body. Errors: "Missing closing ```
// fence", or "JSON parse error: <reason>" (duplicate keys are rejected).
[[nodiscard]] std::expected<common::Json, std::string> extract_fenced_json(std::string_view body);

// The product record of a product issue body. Required keys must be present with the right
// JSON type, optional keys may be missing or null, unknown keys are ignored. Errors: those
// of `extract_fenced_json`, or "ProductIssueBody deserialize error: <reason>".
[[nodiscard]] std::expected<ProductIssueBody, std::string> parse_product_issue_body(
    std::string_view body);

// The unit record of a unit sub-issue body, by the same rules. Errors: those of
// `extract_fenced_json`, or "ProductUnitIssueBody deserialize error: <reason>".
[[nodiscard]] std::expected<ProductUnitIssueBody, std::string> parse_product_unit_issue_body(
    std::string_view body);

// "<recipient> - <first product or (no products)>[ <serial>][ (+<more>)][ [#<order>]]",
// such as "Ada - Widget SN-001 (+2) [#1001]".
std::string card_issue_title(std::string_view recipient_name,
                             const std::vector<std::string>& product_names,
                             const std::optional<std::string>& first_serial,
                             const std::optional<std::string>& order_id);

// "`cv-note`\n\n" followed by each line of `note` as "> _<line>_", joined by line feeds.
// CR LF line ends read as LF; a line end at the very end starts no further line.
std::string note_comment_body(std::string_view note);

}  // namespace integrations::github
