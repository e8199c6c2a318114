/*
 * Mirrors the open "cv-product" GitHub issues into the store. `sync_products` lists them, reads
 * each body into a product row and hands the issue to `sync_units`, which reads its sub-issues
 * into unit rows. The product ids written are collected so that any stored product with an issue
 * number that this run did not write is deleted afterwards. With a Shopify client, each product
 * with a URL but no image then goes through `fetch_product_image`, which takes the id from the
 * URL, reads the first image, stores it and writes it back into the issue. The store is the only
 * state the steps share.
 */
#include "app/live/product_sync.h"

#include <algorithm>
#include <set>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "common/text.h"
#include "integrations/github/issue_bodies.h"

namespace app {
namespace {

using integrations::github::GhIssueRow;
using integrations::github::GhIssuesClient;
using service::db::ProductRow;

// Writes the units of product issue `issue` that its sub-issues describe.
void sync_units(const GhIssuesClient& issues, service::db::SqliteStore& store,
                const GhIssueRow& issue) {
  // The product row is already written when this runs, so a failed listing leaves the product in
  // place with its stored units unchanged.
  auto sub_issues = issues.list_sub_issues(issue.number);
  if (!sub_issues) {
    common::log_line("Failed to list subissues for product #" + std::to_string(issue.number) +
                     ": " + sub_issues.error().to_debug());
    return;
  }
  for (const integrations::github::SubIssue& sub_issue : *sub_issues) {
    auto unit = integrations::github::parse_product_unit_issue_body(sub_issue.body);
    if (!unit) {
      common::log_line("Skipping unit issue #" + std::to_string(sub_issue.number) + ": " +
                       unit.error());
      continue;
    }
    // A unit that cannot be written is left for the next run.
    (void)store.upsert_serial_instance(service::db::SerialInstanceRow{
        std::move(unit->serial_id), std::move(unit->product_id), std::move(unit->state),
        std::move(unit->assigned_card_id), std::nullopt, sub_issue.number});
  }
}

// Fetches the first image of the product's Shopify record; stores it and writes it into the
// product's issue. Every failure is logged.
void fetch_product_image(const GhIssuesClient& issues, service::db::SqliteStore& store,
                         const integrations::shopify::ShopifyRestClient& shopify,
                         ProductRow product) {
  // Dereferenced unchecked: the only caller passes products filtered to have a Shopify URL.
  const std::string& url = *product.shopify_product_url;
  const std::optional<std::string> shopify_id = shopify_product_id_from_url(url);
  if (!shopify_id) {
    common::log_line("[sync] Could not parse Shopify product_id from URL: " + url +
                     " (skipping image fetch)");
    return;
  }
  auto response =
      shopify.get(shopify.rest_base_url() + "/products/" + *shopify_id + ".json?fields=images");
  if (!response) {
    common::log_line("[sync] Failed to fetch Shopify product images for " + product.product_id +
                     ": " + response.error().to_message());
    return;
  }
  auto record = integrations::shopify::response_json(*response);
  if (!record) {
    common::log_line("[sync] Failed to parse Shopify product JSON for " + product.product_id +
                     ": " + record.error());
    return;
  }
  // The first image's source. A record with no images, or a non-string source, ends here without a
  // log line.
  const common::Json* image = common::find_json_pointer(*record, "/product/images/0/src");
  if (image == nullptr || !image->is_string()) return;
  const std::string image_url = image->get<std::string>();

  common::log_line("[sync] Auto-fetched Shopify image for product " + product.name + ": " +
                   image_url);
  // `product` is this function's own copy, so setting the image and upserting writes the whole row
  // with only the image changed.
  product.image_url = image_url;
  // The row's image is filled in again from the issue body by a later run.
  (void)store.upsert_product(product);
  // A product without an issue number gets its image only in the store.
  if (!product.github_issue_number) return;
  const auto issue_number = static_cast<std::uint64_t>(*product.github_issue_number);
  auto written = write_product_image_to_issue(issues, issue_number, product.product_id,
                                              product.shopify_product_url, image_url);
  if (!written) {
    common::log_line("[sync] Failed to update GH Issue #" + std::to_string(issue_number) +
                     " with image_url: " + written.error());
  }
}

}  // namespace

std::expected<std::uint64_t, std::string> sync_products(
    const GhIssuesClient& issues, service::db::SqliteStore& store,
    const integrations::shopify::ShopifyRestClient* shopify) {
  auto listed = issues.list_open_issues("cv-product");
  if (!listed) {
    return std::unexpected("Failed to list cv-product issues: " + listed.error().to_debug());
  }

  // The product ids written in this run; the stale step below deletes what is not in here.
  std::set<std::string> seen;
  std::uint64_t count = 0;
  for (const GhIssueRow& issue : *listed) {
    auto body = integrations::github::parse_product_issue_body(issue.body);
    if (!body) {
      common::log_line("Skipping product issue #" + std::to_string(issue.number) + ": " +
                       body.error());
      continue;
    }
    auto written = store.upsert_product(ProductRow{body->product_id, issue.title, body->image_url,
                                                   body->shopify_product_url,
                                                   static_cast<std::int64_t>(issue.number)});
    // A failed product write ends the run before the sub-issues, the stale step and the image
    // step.
    if (!written) return std::unexpected(written.error().to_message());
    seen.insert(body->product_id);
    sync_units(issues, store, issue);
    // Counts product rows only; units written by `sync_units` are not counted.
    ++count;
  }

  auto stored = store.list_products();
  if (!stored) return std::unexpected(stored.error().to_message());
  for (const ProductRow& product : *stored) {
    // Only products that came from an issue are candidates. For example, a product stored with
    // issue 7 whose issue is no longer open is not in `seen` and is deleted.
    if (!product.github_issue_number || seen.contains(product.product_id)) continue;
    common::log_line("[sync] Removed stale product: " + product.name +
                     " (GH Issue no longer open)");
    // A product that cannot be deleted is found stale again by the next run.
    (void)store.delete_product(product.product_id);
  }

  if (shopify != nullptr) {
    // Read again after the deletions so removed products get no image fetch; a failed read gives
    // an empty list and skips the step without a log line.
    std::vector<ProductRow> products = store.list_products().value_or(std::vector<ProductRow>());
    std::erase_if(products, [](const ProductRow& product) {
      return !product.shopify_product_url || product.image_url;
    });
    for (ProductRow& product : products) {
      fetch_product_image(issues, store, *shopify, std::move(product));
    }
  }
  return count;
}

std::expected<void, std::string> write_product_image_to_issue(
    const GhIssuesClient& issues, std::uint64_t issue_number, std::string_view product_id,
    const std::optional<std::string>& shopify_product_url, std::string_view image_url) {
  const common::Json body{
      {"image_url", std::string(image_url)},
      {"product_id", std::string(product_id)},
      {"schema_version", 1},
      {"shopify_product_url",
       shopify_product_url ? common::Json(*shopify_product_url) : common::Json(nullptr)},
  };
  auto edited = issues.edit_issue_body(issue_number, common::to_pretty_json(body));
  if (!edited) {
    return std::unexpected("Failed to update issue #" + std::to_string(issue_number) +
                           " body: " + edited.error().to_debug());
  }
  return {};
}

std::optional<std::string> shopify_product_id_from_url(std::string_view url) {
  // For "a/products/123?x=1", the piece after the last '/' is "123?x=1" and cutting at '?' gives
  // "123". With no '/', `rfind` gives npos, and npos + 1 wraps to 0, so the whole URL is used.
  std::string_view piece = url.substr(url.rfind('/') + 1);
  piece = piece.substr(0, piece.find('?'));
  if (!common::all_ascii_digits(piece)) return std::nullopt;
  return std::string(piece);
}

}  // namespace app
