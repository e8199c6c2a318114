/*
 * Checks the text stored in issue bodies and comments. Card records are written as pretty-printed
 * JSON inside a json code fence and read back by extract_fenced_json. Product and unit records are
 * parsed from that same fenced or bare JSON into typed structs, with errors prefixed by the
 * struct's name. Titles and note comments are plain string builders, checked against exact output.
 */
#include "integrations/github/issue_bodies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json.h"

namespace integrations::github {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CardIssueBody, RendersTheWorkedExampleLineForLine) {
  const CardIssueBody body{.schema_version = 1,
                           .card_id = "ada",
                           .recipient_key = "ada",
                           .shopify_order_id = "1001",
                           .product_refs = {{"prod-1", "SN-001"}},
                           .shipment_status = "Delivered",
                           .shipment_status_date = std::nullopt};
  // Keys come out in sorted order with two-space indentation, and an unset status date is written
  // as null instead of being left out.
  EXPECT_EQ(render_card_issue_body(body),
            "```json\n"
            "{\n"
            "  \"card_id\": \"ada\",\n"
            "  \"product_refs\": [\n"
            "    {\n"
            "      \"product_id\": \"prod-1\",\n"
            "      \"serial_id\": \"SN-001\"\n"
            "    }\n"
            "  ],\n"
            "  \"recipient_key\": \"ada\",\n"
            "  \"schema_version\": 1,\n"
            "  \"shipment_status\": \"Delivered\",\n"
            "  \"shipment_status_date\": null,\n"
            "  \"shopify_order_id\": \"1001\"\n"
            "}\n"
            "```");
}

TEST(CardIssueBody, AnEmptyCardStillListsAllSevenKeys) {
  CardIssueBody body;
  body.schema_version = 1;
  body.card_id = "c";
  body.recipient_key = "r";
  // With defaults, the list renders as an empty array and each unset optional string as null, so
  // the set of keys never depends on the data.
  EXPECT_EQ(render_card_issue_body(body),
            "```json\n{\n  \"card_id\": \"c\",\n  \"product_refs\": [],\n"
            "  \"recipient_key\": \"r\",\n  \"schema_version\": 1,\n"
            "  \"shipment_status\": null,\n  \"shipment_status_date\": null,\n"
            "  \"shopify_order_id\": null\n}\n```");
  // A unit-less reference writes its serial as null, and the body reads back.
  body.product_refs = {{"p", std::nullopt}};
  const std::string rendered = render_card_issue_body(body);
  EXPECT_THAT(rendered, HasSubstr("\"serial_id\": null"));
  EXPECT_TRUE(extract_fenced_json(rendered).has_value());
}

TEST(CardIssueBody, BackticksInValuesNeverEndTheFence) {
  // A recipient key can come from a project item's title, so any text can reach a body.
  struct Case {
    std::string text;
    std::string written;  // how the text appears between the quotes of the body
  };
  const Case cases[] = {
      {"a```b", "a\\u0060\\u0060\\u0060b"},
      {"````", "\\u0060\\u0060\\u0060\\u0060"},
      {"``x``", "``x``"},
      {"`", "`"},
      {"```json\n", "\\u0060\\u0060\\u0060json\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CardIssueBody body;
    body.card_id = "c";
    body.recipient_key = c.text;
    // Every string field, including both inside the product reference, gets the same text, so each
    // escaping path is read back.
    body.shopify_order_id = c.text + "!";
    body.product_refs = {{c.text, c.text}};
    const std::string rendered = render_card_issue_body(body);
    EXPECT_THAT(rendered, HasSubstr("\"recipient_key\": \"" + c.written + "\""));

    const auto value = extract_fenced_json(rendered);
    ASSERT_TRUE(value.has_value()) << value.error() << "\n" << rendered;
    EXPECT_EQ(value->at("recipient_key"), c.text);
    EXPECT_EQ(value->at("shopify_order_id"), c.text + "!");
    EXPECT_EQ(value->at("product_refs").at(0).at("product_id"), c.text);
    EXPECT_EQ(value->at("product_refs").at(0).at("serial_id"), c.text);
  }
}

TEST(FencedJson, ExtractionTable) {
  struct Case {
    std::string body;
    std::string result;  // the compact JSON, or the error text's start
  };
  // Leading whitespace is skipped. A fence opens with three backticks and an optional lowercase
  // json tag, and needs no newline after either. Only the first closing fence counts, so later
  // prose and fences are ignored. Any other tag stays in the text and fails as JSON, and text with
  // no fence is parsed as JSON directly.
  const Case cases[] = {
      {"\n\n  {\"a\":1}  \n\n", "{\"a\":1}"},
      {"```json\n{\"product_id\":\"p\"}\n```\nSome prose with ```more``` fences",
       "{\"product_id\":\"p\"}"},
      {" ```\n[1,2]\n``` ", "[1,2]"},
      {"```json{\"a\":1}```", "{\"a\":1}"},
      {"```json\n{\"a\":1}", "Missing closing ``` fence"},
      {"```", "Missing closing ``` fence"},
      {"```JSON\n{\"a\":1}\n```", "JSON parse error: "},
      {"```js\n{\"a\":1}\n```", "JSON parse error: "},
      {"", "JSON parse error: "},
      {"just prose", "JSON parse error: "},
      {"{\"a\":1,\"a\":2}", "JSON parse error: duplicate key \"a\""},
  };
  for (const Case& c : cases) {
    const auto value = extract_fenced_json(c.body);
    // A value is compared in compact form, so whitespace in the source body does not matter.
    if (value) {
      EXPECT_EQ(common::to_compact_json(*value), c.result) << c.body;
    } else {
      EXPECT_THAT(value.error(), StartsWith(c.result)) << c.body;
    }
  }
}

TEST(ProductBodies, ReadTheRecordsTolerantly) {
  // Unknown keys and any text after the fence are ignored, and an optional field given as null
  // reads the same as one left out.
  EXPECT_EQ(parse_product_issue_body("```json\n{\"schema_version\": 3, \"product_id\": \"p\", "
                                     "\"image_url\": null, \"extra\": [1]}\n```\ntext"),
            (ProductIssueBody{3, "p", std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_product_issue_body("{\"schema_version\":1,\"product_id\":\"p\","
                                     "\"image_url\":\"i\",\"shopify_product_url\":\"s\"}"),
            (ProductIssueBody{1, "p", "i", "s"}));
  EXPECT_EQ(parse_product_unit_issue_body(
                "```json\n{\"schema_version\":1,\"serial_id\":\"SN-1\",\"product_id\":\"p\","
                "\"state\":\"Returned\",\"assigned_card_id\":null,\"notes\":\"x\"}\n```"),
            (ProductUnitIssueBody{1, "SN-1", "p", "Returned", std::nullopt}));
  // The largest 32-bit unsigned value is accepted as a schema version; the rejection table shows
  // that the next value up fails.
  const auto assigned = parse_product_unit_issue_body(
      "{\"schema_version\":4294967295,\"serial_id\":\"s\",\"product_id\":\"p\","
      "\"state\":\"Assigned\",\"assigned_card_id\":\"ada\"}");
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  EXPECT_EQ(assigned->assigned_card_id, "ada");
}

TEST(ProductBodies, RejectionTable) {
  const std::string unit_keys = R"("serial_id":"s","product_id":"p","state":"Available")";
  struct Case {
    bool unit;
    std::string body;
    std::string error;
  };
  // The schema version must be a non-negative integer that fits in 32 bits; a negative,
  // fractional, oversized or quoted number is a type error. Failures from the parse itself, such
  // as a duplicate key or an unclosed fence, come through with their own prefix instead of the
  // struct's.
  const Case cases[] = {
      {false, R"({"schema_version":1})",
       "ProductIssueBody deserialize error: missing field \"product_id\""},
      {false, R"({"schema_version":1,"product_id":7})",
       "ProductIssueBody deserialize error: invalid type for field \"product_id\""},
      {false, R"({"schema_version":1,"product_id":"p","image_url":5})",
       "ProductIssueBody deserialize error: invalid type for field \"image_url\""},
      {false, R"({"schema_version":-1,"product_id":"p"})",
       "ProductIssueBody deserialize error: invalid type for field \"schema_version\""},
      {false, R"({"schema_version":1.5,"product_id":"p"})",
       "ProductIssueBody deserialize error: invalid type for field \"schema_version\""},
      {false, R"({"schema_version":4294967296,"product_id":"p"})",
       "ProductIssueBody deserialize error: invalid type for field \"schema_version\""},
      {false, R"([1])", "ProductIssueBody deserialize error: invalid type: expected an object"},
      {false, R"({"schema_version":1,"product_id":"p","product_id":"q"})",
       "JSON parse error: duplicate key"},
      {false, "```json\n{}", "Missing closing ``` fence"},
      {true, "{\"schema_version\":\"1\"," + unit_keys + "}",
       "ProductUnitIssueBody deserialize error: invalid type for field \"schema_version\""},
      {true, R"({"schema_version":1,"serial_id":"s","product_id":"p"})",
       "ProductUnitIssueBody deserialize error: missing field \"state\""},
      {true, "{\"schema_version\":1," + unit_keys + ",\"assigned_card_id\":false}",
       "ProductUnitIssueBody deserialize error: invalid type for field \"assigned_card_id\""},
  };
  // A body that parses fails its own case only.
  const auto expect_rejected = [](const auto& result, const Case& c) {
    ASSERT_FALSE(result.has_value()) << c.body;
    EXPECT_THAT(result.error(), StartsWith(c.error)) << c.body;
  };
  for (const Case& c : cases) {
    if (c.unit) {
      expect_rejected(parse_product_unit_issue_body(c.body), c);
    } else {
      expect_rejected(parse_product_issue_body(c.body), c);
    }
  }
}

TEST(CardIssueTitle, Examples) {
  // Trace: the first product name and the serial follow the recipient, the two further products
  // count as (+2), and the order number goes last in brackets.
  EXPECT_EQ(card_issue_title("Ada", {"Widget", "Gadget", "Gizmo"}, "SN-001", "1001"),
            "Ada - Widget SN-001 (+2) [#1001]");
  EXPECT_EQ(card_issue_title("Ada", {}, std::nullopt, std::nullopt), "Ada - (no products)");
  EXPECT_EQ(card_issue_title("Ada", {"Widget"}, std::nullopt, std::nullopt), "Ada - Widget");
  EXPECT_EQ(card_issue_title("Ada", {"Widget", "Gadget"}, std::nullopt, std::nullopt),
            "Ada - Widget (+1)");
  // The recipient is used untrimmed, so its spaces stay on both sides of the separator.
  EXPECT_EQ(card_issue_title(" Ada ", {}, "SN-9", "7"), " Ada  - (no products) SN-9 [#7]");
}

TEST(NoteComment, QuotesEachLineInItalics) {
  struct Case {
    std::string note;
    std::string comment;
  };
  // Each line becomes an italic quote line after a fixed header and a blank line. The note is
  // split on line feeds, and a final line feed adds no empty line. An empty note gives only the
  // header and the blank line.
  const Case cases[] = {
      {"Box arrived\nLeft at desk", "`cv-note`\n\n> _Box arrived_\n> _Left at desk_"},
      {"Box arrived\r\nLeft at desk\r\n", "`cv-note`\n\n> _Box arrived_\n> _Left at desk_"},
      {"one", "`cv-note`\n\n> _one_"},
      {"", "`cv-note`\n\n"},
      {"a\n\nb", "`cv-note`\n\n> _a_\n> __\n> _b_"},
      {"\n", "`cv-note`\n\n> __"},
      {"a\rb", "`cv-note`\n\n> _a\rb_"},
      // Only a CR right before a line feed goes; one at the very end stays.
      {"a\r", "`cv-note`\n\n> _a\r_"},
      {"\r", "`cv-note`\n\n> _\r_"},
      {"a\r\nb", "`cv-note`\n\n> _a_\n> _b_"},
      {"a\r\nb\r", "`cv-note`\n\n> _a_\n> _b\r_"},
      {"a\r\r\nb", "`cv-note`\n\n> _a\r_\n> _b_"},
      {"a\n\rb", "`cv-note`\n\n> _a_\n> _\rb_"},
      {"\r\n", "`cv-note`\n\n> __"},
  };
  for (const Case& c : cases) EXPECT_EQ(note_comment_body(c.note), c.comment) << c.note;
}

}  // namespace
}  // namespace integrations::github
