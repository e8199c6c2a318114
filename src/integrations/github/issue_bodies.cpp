/*
 * Builds and reads the JSON records of GitHub issue bodies: card bodies are rendered through
 * wrap_json_fence, while product and unit bodies are read through parse_body, which takes the JSON
 * from extract_fenced_json and hands a field reader to a per-record lambda. It also formats card
 * titles and note comments as plain strings.
 */
#include "integrations/github/issue_bodies.h"

#include <algorithm>
#include <utility>

#include "common/json.h"
#include "common/text.h"

namespace integrations::github {
namespace {

using common::Json;

constexpr std::string_view kFence = "```";
constexpr std::string_view kJsonFence = "```json";

// None becomes JSON null, so rendered bodies keep every key.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Extracts the body's JSON and reads it with `read`, prefixing a reading failure with
// "<record> deserialize error: ".
template <class Record, class Read>
[[nodiscard]] std::expected<Record, std::string> parse_body(std::string_view body,
                                                            std::string_view record, Read read) {
  auto value = extract_fenced_json(body);
  if (!value) return std::unexpected(value.error());
  common::JsonFieldReader reader(*value);
  // The lambda reads every field before the error is checked; on error its partly filled record is
  // dropped.
  Record result = read(reader);
  if (reader.error()) {
    return std::unexpected(std::string(record) + " deserialize error: " + *reader.error());
  }
  return result;
}

}  // namespace

std::string render_card_issue_body(const CardIssueBody& body) {
  return wrap_json_fence(Json{
      {"schema_version", body.schema_version},
      {"card_id", body.card_id},
      {"recipient_key", body.recipient_key},
      {"shopify_order_id", optional_json(body.shopify_order_id)},
      {"product_refs", Json(product_refs_json(body.product_refs))},
      {"shipment_status", optional_json(body.shipment_status)},
      {"shipment_status_date", optional_json(body.shipment_status_date)},
  });
}

std::string wrap_json_fence(const Json& value) {
  // Backticks occur only inside JSON strings, where "\u0060" reads back as the same text.
  // Three in a row would end the fence early, so those runs are written escaped.
  const std::string json = common::to_pretty_json(value);
  std::string body = std::string(kJsonFence) + "\n";
  // Reserves for the unescaped length only; escapes may grow the text past it.
  body.reserve(body.size() + json.size() + 1 + kFence.size());
  for (std::size_t at = 0; at < json.size();) {
    const std::size_t run = std::min(json.find('`', at), json.size());
    const std::size_t run_end = std::min(json.find_first_not_of('`', run), json.size());
    body.append(json, at, run - at);
    if (run_end - run >= kFence.size()) {
      for (std::size_t i = run; i < run_end; ++i) body += "\\u0060";
    } else {
      body.append(json, run, run_end - run);
    }
    at = run_end;
  }
  return body + "\n" + std::string(kFence);
}

std::expected<Json, std::string> extract_fenced_json(std::string_view body) {
  std::string_view text = common::trim_white_space(body);
  std::size_t opening = 0;
  // The json fence is tested first because it also starts with the bare fence; the other order
  // would leave "json" in front of the JSON.
  if (text.starts_with(kJsonFence)) {
    opening = kJsonFence.size();
  } else if (text.starts_with(kFence)) {
    opening = kFence.size();
  }
  if (opening > 0) {
    // The block ends at the first fence after the opening, and anything after it is ignored: a
    // json fence, a line "{}", a closing fence and more text give "{}" after trimming.
    const std::size_t closing = text.find(kFence, opening);
    if (closing == std::string_view::npos) {
      return std::unexpected(std::string("Missing closing ``` fence"));
    }
    text = text.substr(opening, closing - opening);
  }
  auto value = common::parse_json_strict(common::trim_white_space(text));
  if (!value) return std::unexpected("JSON parse error: " + value.error());
  return std::move(*value);
}

std::expected<ProductIssueBody, std::string> parse_product_issue_body(std::string_view body) {
  return parse_body<ProductIssueBody>(body, "ProductIssueBody", [](common::JsonFieldReader& r) {
    ProductIssueBody record;
    record.schema_version = r.u32("schema_version");
    record.product_id = r.text("product_id");
    record.image_url = r.optional_text("image_url");
    record.shopify_product_url = r.optional_text("shopify_product_url");
    return record;
  });
}

std::expected<ProductUnitIssueBody, std::string> parse_product_unit_issue_body(
    std::string_view body) {
  return parse_body<ProductUnitIssueBody>(
      body, "ProductUnitIssueBody", [](common::JsonFieldReader& r) {
        ProductUnitIssueBody record;
        record.schema_version = r.u32("schema_version");
        record.serial_id = r.text("serial_id");
        record.product_id = r.text("product_id");
        record.state = r.text("state");
        record.assigned_card_id = r.optional_text("assigned_card_id");
        return record;
      });
}

std::string card_issue_title(std::string_view recipient_name,
                             const std::vector<std::string>& product_names,
                             const std::optional<std::string>& first_serial,
                             const std::optional<std::string>& order_id) {
  std::string title(recipient_name);
  title += " - ";
  // With no products, no serial and no order the title is just "Bob - (no products)"; a count
  // appears only from two products on.
  title += product_names.empty() ? std::string("(no products)") : product_names.front();
  if (first_serial) title += " " + *first_serial;
  if (product_names.size() >= 2) title += " (+" + std::to_string(product_names.size() - 1) + ")";
  if (order_id) title += " [#" + *order_id + "]";
  return title;
}

std::string note_comment_body(std::string_view note) {
  std::string comment = "`cv-note`\n\n";
  bool first = true;
  // An empty note gives only the header, and a trailing line feed empties note so no blank line is
  // added; "a\r\nb\n" gives the lines "> _a_" and "> _b_".
  while (!note.empty()) {
    const std::size_t end = note.find('\n');
    std::string_view line = note.substr(0, end);
    note = end == std::string_view::npos ? std::string_view() : note.substr(end + 1);
    // The CR is dropped only from lines that ended in a line feed, so a final unterminated line
    // keeps a trailing CR.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) comment += "\n";
    first = false;
    comment += "> _";
    comment += line;
    comment += "_";
  }
  return comment;
}

}  // namespace integrations::github
