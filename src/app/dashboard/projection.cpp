/*
 * Turns one recipient card record into the dashboard's card view model. `project_snapshot` picks
 * the avatar folder and hands off to `project`. `project` copies the record's fields and derives
 * the rest: the note preview, the last shipping event (from `compute_last_activity` run on that
 * one record), staleness against the handed-in `now`, Shopify links from the slug, and an avatar
 * path from a file-system query.
 */
#include "app/dashboard/projection.h"

#include <filesystem>
#include <system_error>

#include "app/dashboard/external.h"
#include "app/states.h"
#include "common/text.h"
#include "integrations/avatar_cache.h"

namespace app::dashboard {
namespace {

constexpr std::string_view kMissing = "Missing";
// The gap between limit and cut, three, is the length of the appended "...", so a cut preview
// comes to exactly 80 code points.
constexpr std::size_t kPreviewLimit = 80;
constexpr std::size_t kPreviewCut = 77;

// The avatar file of `user_id` in `avatar_folder` as text, when a file-system object exists
// there.
std::optional<std::string> existing_avatar_path(
    const std::optional<std::string>& user_id,
    const std::optional<std::filesystem::path>& avatar_folder) {
  if (!user_id || !avatar_folder) return std::nullopt;
  const auto path = integrations::avatar_file_in(*avatar_folder, *user_id);
  if (!path) return std::nullopt;
  std::error_code error;
  // The `error_code` overload reports failure instead of throwing, and a failed query counts as no
  // avatar.
  if (!std::filesystem::exists(*path, error) || error) return std::nullopt;
  const std::u8string text = path->u8string();
  return common::utf8_lossy(std::string(text.begin(), text.end()));
}

// No timestamp means not stale. Example: updated at 08:00 with now at 20:00 gives 08:00 < 08:00,
// false; one second later it is stale.
bool is_stale(const std::optional<std::chrono::system_clock::time_point>& last_updated_at,
              std::chrono::system_clock::time_point now) {
  // Compared as "before now minus the limit" so that no subtraction of two far-apart
  // instants can overflow.
  return last_updated_at && *last_updated_at < now - STALE_AFTER;
}

}  // namespace

NotePreview note_preview(std::span<const service::db::NoteEntry> notes) {
  if (notes.empty()) return {std::string(kMissing), CardCompleteness::MissingNote};
  std::string text = common::collapse_white_space(notes.front().content, kPreviewLimit);
  // A first note of nothing but white space collapses to empty and is treated like no note; later
  // notes are never read.
  if (text.empty()) return {std::string(kMissing), CardCompleteness::MissingNote};
  // The collapsed text holds at most 81 code points: cut it when more than three follow the
  // first 77.
  const std::size_t cut = common::code_point_prefix_length(text, kPreviewCut);
  // `cut` is a byte length. Example: 81 code points leave 4 after the first 77, more than 3, so
  // the text becomes 77 plus "..." (80); exactly 80 leave 3 and stay whole.
  if (common::code_point_count(std::string_view(text).substr(cut)) > kPreviewLimit - kPreviewCut) {
    text.resize(cut);
    text += "...";
  }
  return {std::move(text), CardCompleteness::Complete};
}

std::optional<std::string_view> status_activity_label(std::string_view status) {
  if (status == shipment_status::kInTransit) return "Shipped";
  if (status == shipment_status::kDelivered) return "Delivered";
  if (status == shipment_status::kReturnInTransit) return "Returning";
  if (status == shipment_status::kReturned) return "Returned";
  return std::nullopt;
}

LastActivity compute_last_activity(std::span<const RecipientCardSnapshot> snapshots) {
  // `best`, `best_label` and `best_key` point into `snapshots` and the static labels; they become
  // owned strings only on return.
  const RecipientCardSnapshot* best = nullptr;
  std::string_view best_label;
  std::string_view best_key;
  for (const RecipientCardSnapshot& snapshot : snapshots) {
    if (!snapshot.shipment_status) continue;
    const auto label = status_activity_label(*snapshot.shipment_status);
    if (!label) continue;
    // An absent date compares as the empty text, below any dated event.
    const std::string_view key =
        snapshot.shipment_status_date ? std::string_view(*snapshot.shipment_status_date) : "";
    // `>=` lets a later snapshot with an equal key replace the current best; the first qualifying
    // snapshot always seeds it.
    if (best == nullptr || key >= best_key) {
      best = &snapshot;
      best_label = *label;
      best_key = key;
    }
  }
  if (best == nullptr) return {};
  return {std::string(best_label), std::string(best_key), best->product_names};
}

namespace {

DashboardCard project(const RecipientCardSnapshot& snapshot, std::string_view store_slug,
                      std::chrono::system_clock::time_point now,
                      const std::optional<std::filesystem::path>& avatar_folder) {
  NotePreview preview = note_preview(snapshot.notes);
  // Run on this one record, so the card's last activity is its own status when that status has a
  // label, and empty otherwise.
  LastActivity activity = compute_last_activity(std::span(&snapshot, 1));

  DashboardCard card;
  card.recipient_id = snapshot.recipient_id;
  card.recipient_name = snapshot.recipient_name;
  card.status = snapshot.shipment_status.value_or(std::string(kMissing));
  card.ship_date = snapshot.shipment_status_date;
  card.product_names = snapshot.product_names;
  card.product_refs = snapshot.product_refs;
  card.note_preview_text = std::move(preview.text);
  // Partial data overrides the note's completeness, so such a card shows `PartialData` even when
  // it has no note.
  card.completeness = snapshot.partial_data ? CardCompleteness::PartialData : preview.completeness;
  card.is_stale = is_stale(snapshot.last_updated_at, now);
  card.last_updated_at = snapshot.last_updated_at;
  card.discord_user_id = snapshot.discord_user_id;
  card.contact_secondary = contact_secondary(snapshot.discord_username);
  card.recipient_initial = recipient_initial(snapshot.recipient_name);
  if (snapshot.shopify_customer_id) {
    card.shopify_customer_url =
        build_shopify_customer_url(store_slug, *snapshot.shopify_customer_id);
  }
  if (snapshot.shopify_order_id) {
    card.shopify_order_url = build_shopify_order_url(store_slug, *snapshot.shopify_order_id);
  }
  card.email = snapshot.email;
  card.card_id = snapshot.recipient_id;
  card.is_unassigned = snapshot.is_unassigned;
  card.unassigned_customer_name = snapshot.unassigned_customer_name.value_or("");
  card.purpose_color = snapshot.purpose_color;
  card.purpose = snapshot.purpose;
  card.vision_rx_od = snapshot.vision_rx_od;
  card.vision_rx_os = snapshot.vision_rx_os;
  card.recipient_product_names = snapshot.recipient_product_names;
  card.recipient_product_shopify_urls = snapshot.recipient_product_shopify_urls;
  card.discord_username = snapshot.discord_username;
  card.avatar_path = existing_avatar_path(snapshot.discord_user_id, avatar_folder);
  card.last_activity_label = std::move(activity.label);
  card.last_activity_date = std::move(activity.date);
  card.last_activity_product_names = std::move(activity.product_names);
  return card;
}

}  // namespace

DashboardCard project_snapshot(const RecipientCardSnapshot& snapshot, std::string_view store_slug,
                               std::chrono::system_clock::time_point now) {
  // The cache folder is only sought for cards with a Discord user id; for the others no
  // file-system query happens.
  return project(snapshot, store_slug, now,
                 snapshot.discord_user_id ? integrations::avatar_cache_dir() : std::nullopt);
}

}  // namespace app::dashboard
