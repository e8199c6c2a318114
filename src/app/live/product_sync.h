// Product synchronisation: copies the "cv-product" issues and their unit sub-issues into the
// store, removes stale products, and fills in missing product images from Shopify.
//
// Every function runs on its caller's thread and blocks on the tool, the HTTPS transport and
// the store; none keeps state or holds a lock of its own between store operations. The
// clients and the store are only used during the call. The Shopify access token travels only
// in the request header and never appears in a log line or an error text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/github/issues_client.h"
#include "integrations/shopify/http_client.h"
#include "service/db/sqlite.h"

namespace app {

// Copies every open "cv-product" issue into the store, in the listed order: the product row
// (the body's product id, image and Shopify URL, the issue's title and number) and one unit
// row per readable sub-issue (the store's upsert keeps an existing unit's state and
// assignment). Unreadable product and unit bodies and failed sub-issue listings are logged
// and skipped; a failed unit write is ignored. Then every stored product with an issue
// number whose product id was not written in this run is removed with its units (logged;
// a failed delete is ignored). Then, with `shopify` (may be null), every stored product
// with a Shopify URL and no image gets the first image of its Shopify record, stored and
// written back into its issue (`write_product_image_to_issue`); each failure of that step
// is logged and the next product follows.
// Returns the number of product rows written. Errors: the product issues cannot be listed
// ("Failed to list cv-product issues: " and the GitHub error's debug form), or a product row
// cannot be written or the products cannot be read for the stale step (the store error's
// message); what was written before stays.
[[nodiscard]] std::expected<std::uint64_t, std::string> sync_products(
    const integrations::github::GhIssuesClient& issues, service::db::SqliteStore& store,
    const integrations::shopify::ShopifyRestClient* shopify);

// Replaces the whole body of product issue `issue_number` with the pretty-printed JSON object
// {"image_url", "product_id", "schema_version": 1, "shopify_product_url" (null for none)}.
// Error: "Failed to update issue #<n> body: " and the GitHub error's debug form.
[[nodiscard]] std::expected<void, std::string> write_product_image_to_issue(
    const integrations::github::GhIssuesClient& issues, std::uint64_t issue_number,
    std::string_view product_id, const std::optional<std::string>& shopify_product_url,
    std::string_view image_url);

// The Shopify product id of a product page URL: the piece after the last "/", cut before its
// first "?", when every character of it is an ASCII digit (an empty piece passes); else
// none. Pure.
std::optional<std::string> shopify_product_id_from_url(std::string_view url);

}  // namespace app
