// The dashboard's card view model and its projection from the card records the data client
// hands over. Everything here is a pure function of its arguments (the wall-clock time and
// the Shopify store slug are handed in); the only outside effect is one file-system query
// per card for its avatar file. Nothing is stored or logged; any thread may call.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/archive_state.h"
#include "app/service_client.h"
#include "service/db/sqlite_rows.h"

namespace app::dashboard {

// How far a card's data is known to be complete.
enum class CardCompleteness { Complete, MissingNote, PartialData };

// A drawing-layer state of a card; projection always gives `Normal`, the core never reads it.
enum class CardAuxState { Normal, Highlighted, Dimmed };

// A card counts as stale once its data is more than this old (exactly this old is not).
inline constexpr std::chrono::seconds STALE_AFTER{12 * 60 * 60};

// The dashboard's card. Fields marked "caller's" get a fixed value from `project_snapshot`
// and are for the caller to fill after projection.
struct DashboardCard {
  std::string recipient_id;
  std::string recipient_name;
  std::string status;  // the shipment status, or "Missing"
  std::optional<std::string> ship_date;
  std::vector<std::string> product_names;
  std::vector<ProductRef> product_refs;
  std::string note_preview_text;
  CardCompleteness completeness = CardCompleteness::Complete;
  CardAuxState aux_state = CardAuxState::Normal;  // caller's
  bool is_stale = false;
  std::optional<std::chrono::system_clock::time_point> last_updated_at;
  ArchiveState archive_state = ArchiveState::Active;  // caller's
  std::optional<std::string> discord_user_id;
  std::string contact_secondary;
  std::string recipient_initial;
  std::optional<std::string> shopify_customer_url;
  std::optional<std::string> shopify_order_url;
  std::optional<std::string> email;
  std::string card_id;
  std::string aux_text;  // caller's
  bool is_unassigned = false;
  std::string unassigned_customer_name;
  std::optional<std::string> purpose_color;
  std::optional<std::string> purpose;
  std::optional<std::string> vision_rx_od;
  std::optional<std::string> vision_rx_os;
  std::vector<std::string> recipient_product_names;
  std::vector<std::string> recipient_product_shopify_urls;
  std::optional<std::string> discord_username;
  std::optional<std::string> avatar_path;  // set only when the avatar file exists
  std::string last_activity_label;
  std::string last_activity_date;
  std::vector<std::string> last_activity_product_names;
  bool shows_as_unassigned = false;  // caller's; read by the "Unassigned" status filter
  bool aux_flag = false;             // caller's

  bool operator==(const DashboardCard&) const = default;
};

// A one-line preview of a card's notes.
struct NotePreview {
  std::string text;
  CardCompleteness completeness = CardCompleteness::Complete;  // Complete or MissingNote

  bool operator==(const NotePreview&) const = default;
};

// The most recent shipping event of a list of cards; all parts empty when none qualifies.
struct LastActivity {
  std::string label;
  std::string date;
  std::vector<std::string> product_names;

  bool operator==(const LastActivity&) const = default;
};

// The card view model of `snapshot`. `now` decides staleness; `store_slug` goes into the
// Shopify links as handed in. The avatar path is kept only when a file-system object exists
// at the avatar file of the card's Discord user id; any failure there gives no avatar.
DashboardCard project_snapshot(const RecipientCardSnapshot& snapshot, std::string_view store_slug,
                               std::chrono::system_clock::time_point now);

// The first note's content with its white space (Unicode) collapsed to single blanks and
// trimmed; over 80 characters (code points) it is cut to 77 followed by "...". No note or a
// note of white space only gives "Missing" with `MissingNote`.
NotePreview note_preview(std::span<const service::db::NoteEntry> notes);

// Among the snapshots whose status has an activity label, the one with the greatest
// `shipment_status_date` (compared byte by byte, none as the empty text; the last of equals
// wins) gives its label, date (empty when none) and product names.
LastActivity compute_last_activity(std::span<const RecipientCardSnapshot> snapshots);

// "Shipped", "Delivered", "Returning" or "Returned" for the exact statuses "In Transit",
// "Delivered", "Return In Transit" and "Returned"; none for every other status. The label
// refers to static storage.
std::optional<std::string_view> status_activity_label(std::string_view status);

}  // namespace app::dashboard
