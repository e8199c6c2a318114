/*
 * Checks the dashboard projection layer. project_snapshot turns a RecipientCardSnapshot, a store
 * name and a reference time into a DashboardCard. note_preview reduces a note list to preview text
 * and a completeness, and compute_last_activity picks one labelled activity from several
 * snapshots. Every projection receives kNow instead of reading a clock, so staleness results do
 * not depend on when the tests run. Avatar cases create a temporary roaming folder and write the
 * avatar file before projecting, because the card reports a path only for a file that exists.
 */
#include "app/dashboard/projection.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support/roaming_folder.h"

namespace app::dashboard {
namespace {

using namespace std::chrono_literals;
using service::db::NoteEntry;

// Reference instant passed as the projection's now. Staleness cases are offsets from it: kNow -
// 13h is one hour past the twelve-hour limit.
const std::chrono::system_clock::time_point kNow{std::chrono::sys_days{2026y / 3 / 15} + 10h};

// Sets recipient_id r1 plus the shipment status, its date and the card's product names; every
// other field keeps its default. The fallback and last-activity cases rely on those defaults.
RecipientCardSnapshot snapshot_with_status(std::optional<std::string> status,
                                           std::optional<std::string> date,
                                           std::vector<std::string> products = {}) {
  RecipientCardSnapshot snapshot;
  snapshot.recipient_id = "r1";
  snapshot.shipment_status = std::move(status);
  snapshot.shipment_status_date = std::move(date);
  snapshot.product_names = std::move(products);
  return snapshot;
}

// Every field of the snapshot holds a value of its own, so that a field copied from the
// wrong source (the right eye's prescription for the left, the card's products for the
// recipient's) shows. The checks follow the card's field order and cover all of them.
TEST(Projection, CopiesFieldsAndBuildsLinks) {
  // The roaming folder must exist before projecting, since the avatar file is looked up under it
  // when the card is built.
  test_support::ScopedRoamingFolder roaming;
  const auto avatars = roaming.path() / "CORvane" / "avatars";
  std::filesystem::create_directories(avatars);
  // The content is irrelevant; only a file named after the Discord user id makes avatar_path
  // non-empty.
  std::ofstream(avatars / "42.png") << "png";

  RecipientCardSnapshot snapshot =
      snapshot_with_status("Delivered", "2026-03-01", {"Widget", "Gadget"});
  snapshot.recipient_name = "alice";
  snapshot.discord_username = "testuser";
  snapshot.discord_user_id = "42";
  snapshot.shopify_customer_id = "12345";
  snapshot.shopify_order_id = "67890";
  snapshot.email = "a@example.com";
  snapshot.product_refs = {{"prod-a", "SN-1"}, {"prod-b", std::nullopt}};
  snapshot.notes = {{"2026-03-01", "first"}, {"2026-03-02", "second"}};
  snapshot.partial_data = true;
  // Thirteen hours old is past the twelve-hour limit, so is_stale is expected to be true.
  snapshot.last_updated_at = kNow - 13h;
  // is_unassigned is copied through, yet shows_as_unassigned is expected false below. The
  // projection does not raise the display flag from this field.
  snapshot.is_unassigned = true;
  snapshot.unassigned_customer_name = "Al Ice";
  snapshot.purpose = "Testing";
  snapshot.purpose_color = "#00ff00";
  snapshot.vision_rx_od = "-1.25";
  snapshot.vision_rx_os = "-2.50";
  snapshot.recipient_product_names = {"Lens", "Frame", "Case"};
  snapshot.recipient_product_shopify_urls = {"https://shop/lens"};

  // The store name is spliced into both Shopify admin URLs between /store/ and the resource kind,
  // followed by the customer or order id.
  const DashboardCard card = project_snapshot(snapshot, "mystore", kNow);
  EXPECT_EQ(card.recipient_id, "r1");
  EXPECT_EQ(card.recipient_name, "alice");
  // status comes from shipment_status and ship_date from shipment_status_date.
  EXPECT_EQ(card.status, "Delivered");
  EXPECT_EQ(card.ship_date, "2026-03-01");
  EXPECT_EQ(card.product_names, (std::vector<std::string>{"Widget", "Gadget"}));
  EXPECT_EQ(card.product_refs, snapshot.product_refs);
  EXPECT_EQ(card.note_preview_text, "first");  // the first note of the list
  EXPECT_EQ(card.completeness, CardCompleteness::PartialData);
  EXPECT_EQ(card.aux_state, CardAuxState::Normal);
  EXPECT_TRUE(card.is_stale);
  EXPECT_EQ(card.last_updated_at, kNow - 13h);
  EXPECT_EQ(card.archive_state, ArchiveState::Active);
  EXPECT_EQ(card.discord_user_id, "42");
  // contact_secondary is the Discord username with an @ prefix.
  EXPECT_EQ(card.contact_secondary, "@testuser");
  // The initial is the recipient name's first letter upper-cased, so alice gives A.
  EXPECT_EQ(card.recipient_initial, "A");
  EXPECT_EQ(card.shopify_customer_url, "https://admin.shopify.com/store/mystore/customers/12345");
  EXPECT_EQ(card.shopify_order_url, "https://admin.shopify.com/store/mystore/orders/67890");
  EXPECT_EQ(card.email, "a@example.com");
  EXPECT_EQ(card.card_id, "r1");
  EXPECT_TRUE(card.aux_text.empty());
  EXPECT_TRUE(card.is_unassigned);
  EXPECT_EQ(card.unassigned_customer_name, "Al Ice");
  EXPECT_EQ(card.purpose_color, "#00ff00");
  EXPECT_EQ(card.purpose, "Testing");
  EXPECT_EQ(card.vision_rx_od, "-1.25");
  EXPECT_EQ(card.vision_rx_os, "-2.50");
  EXPECT_EQ(card.recipient_product_names, (std::vector<std::string>{"Lens", "Frame", "Case"}));
  EXPECT_EQ(card.recipient_product_shopify_urls, std::vector<std::string>{"https://shop/lens"});
  EXPECT_EQ(card.discord_username, "testuser");
  EXPECT_EQ(card.avatar_path, (avatars / "42.png").string());
  // Delivered is a labelled status, so this single snapshot supplies the last activity: its label,
  // date and product names all come from the shipment fields.
  EXPECT_EQ(card.last_activity_label, "Delivered");
  EXPECT_EQ(card.last_activity_date, "2026-03-01");
  EXPECT_EQ(card.last_activity_product_names, (std::vector<std::string>{"Widget", "Gadget"}));
  EXPECT_FALSE(card.shows_as_unassigned);
  EXPECT_FALSE(card.aux_flag);
}

TEST(Projection, FallbacksForMissingValues) {
  // With neither status nor date, status falls back to the text Missing and no last-activity label
  // is produced.
  RecipientCardSnapshot snapshot = snapshot_with_status(std::nullopt, std::nullopt);
  snapshot.email = "a@example.com";
  // No customer or order id means no Shopify URLs, whatever the store name.
  const DashboardCard missing = project_snapshot(snapshot, "s", kNow);
  EXPECT_EQ(missing.status, "Missing");
  EXPECT_EQ(missing.note_preview_text, "Missing");
  // With no notes, the preview text is Missing and completeness is MissingNote.
  EXPECT_EQ(missing.completeness, CardCompleteness::MissingNote);
  EXPECT_EQ(missing.contact_secondary, "No contact info");  // the e-mail never serves
  EXPECT_EQ(missing.shopify_customer_url, std::nullopt);
  EXPECT_EQ(missing.shopify_order_url, std::nullopt);
  EXPECT_EQ(missing.unassigned_customer_name, "");
  EXPECT_EQ(missing.last_activity_label, "");

  // An empty status string is kept as it is; only an absent status falls back to Missing.
  snapshot.shipment_status = "";
  snapshot.partial_data = true;
  snapshot.notes = {{"2026-01-01", "a note"}};
  const DashboardCard empty = project_snapshot(snapshot, "s", kNow);
  EXPECT_EQ(empty.status, "");
  // partial_data wins over the note-derived completeness, because the single note alone would give
  // Complete.
  EXPECT_EQ(empty.completeness, CardCompleteness::PartialData);
  // An empty status is not a labelled one, so the last-activity label stays empty.
  EXPECT_EQ(empty.last_activity_label, "");
}

TEST(Projection, StalenessIsStrictlyAfterTwelveHours) {
  struct Case {
    std::optional<std::chrono::system_clock::time_point> updated;
    bool stale;
  };
  // Exactly twelve hours old is fresh, and one second more is stale. A time after kNow, or no time
  // at all, is never stale.
  const Case cases[] = {
      {kNow - 12h, false}, {kNow - 12h - 1s, true}, {kNow + 1h, false},
      {kNow, false},       {std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A default snapshot in which only last_updated_at varies, so nothing else can affect
    // is_stale.
    RecipientCardSnapshot snapshot;
    snapshot.last_updated_at = c.updated;
    EXPECT_EQ(project_snapshot(snapshot, "s", kNow).is_stale, c.stale);
  }
}

TEST(Projection, AvatarPathOnlyForAnExistingFile) {
  test_support::ScopedRoamingFolder roaming;
  const auto folder = roaming.path() / "CORvane" / "avatars";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "42.png") << "png";

  struct Case {
    std::optional<std::string> user_id;
    std::optional<std::string> path;
  };
  // Only an id that names an existing plain file in the avatars folder gives a path. Ids with a
  // parent reference, a backslash or a colon give none, even though 42.png exists in the folder.
  const Case cases[] = {
      {"42", (folder / "42.png").string()},
      {"43", std::nullopt},  // no such file
      {"../42", std::nullopt},
      {"a\\b", std::nullopt},
      {"c:42", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    RecipientCardSnapshot snapshot;
    snapshot.discord_user_id = c.user_id;
    EXPECT_EQ(project_snapshot(snapshot, "s", kNow).avatar_path, c.path)
        << c.user_id.value_or("none");
  }
}

TEST(Projection, NoAvatarWithoutRoamingFolder) {
  // kUnset leaves no roaming folder configured, so even a user id with a plausible avatar gives no
  // path.
  test_support::ScopedRoamingFolder roaming(test_support::ScopedRoamingFolder::kUnset);
  RecipientCardSnapshot snapshot;
  snapshot.discord_user_id = "42";
  EXPECT_EQ(project_snapshot(snapshot, "s", kNow).avatar_path, std::nullopt);
}

// Concatenates piece times times; zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NotePreview, CollapsesWhiteSpaceAndCutsByCodePoints) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string content;
    std::string text;
  };
  // The limit is 80 code points. Text of 80 is kept whole; longer text keeps 77 code points and
  // appends ..., making 80 again. Counting is by code point, so 81 two-byte é characters are cut
  // to 77 of them. For the last case, 40 repeats of ab-space are 120 chars, 119 after trimming,
  // and the 77 kept chars are 25 ab-space groups (75) plus ab.
  const Case cases[] = {
      {"  one   two\n\tthree  ", "one two three"},
      {"a\xC2\xA0"
       "b\xE3\x80\x80"
       "c",
       "a b c"},  // no-break and ideographic spaces are white space
      {repeat(e_acute, 80), repeat(e_acute, 80)},
      {repeat(e_acute, 81), repeat(e_acute, 77) + "..."},
      {repeat("x", 80), repeat("x", 80)},
      {repeat("x", 81), repeat("x", 77) + "..."},
      {repeat("ab ", 40), repeat("ab ", 25) + "ab..."},  // collapsed to 119 chars, then cut
  };
  for (const Case& c : cases) {
    const std::vector<NoteEntry> notes = {{"2026-01-01", c.content}};
    // A note with visible text always gives Complete; the note's date plays no part in the
    // preview.
    EXPECT_EQ(note_preview(notes), (NotePreview{c.text, CardCompleteness::Complete})) << c.content;
  }
}

TEST(NotePreview, MissingWhenNoNoteOrOnlyWhiteSpace) {
  const NotePreview missing{"Missing", CardCompleteness::MissingNote};
  EXPECT_EQ(note_preview({}), missing);
  // Only the first note is previewed. A blank first note gives Missing even though a later note
  // has text.
  const std::vector<NoteEntry> blank = {{"2026-01-01", " \n\t "}, {"2026-01-02", "later"}};
  EXPECT_EQ(note_preview(blank), missing);
}

TEST(LastActivity, LabelsAndRecencyRules) {
  using S = std::vector<RecipientCardSnapshot>;
  struct Case {
    const char* what;
    S snapshots;
    LastActivity expected;
  };
  // Only Delivered, Returned, Return In Transit and In Transit carry a label, matched with case;
  // lower-case delivered gives none. Return In Transit shows as Returning and In Transit as
  // Shipped. The latest dated labelled snapshot wins, a date tie goes to the later one in the
  // list, and an undated snapshot loses to any dated one. An undated snapshot alone gives an empty
  // date, and unlabelled snapshots are skipped however recent.
  const Case cases[] = {
      {"empty list", {}, {}},
      {"statuses without label",
       {snapshot_with_status("Not Shipped", "2026-01-01"),
        snapshot_with_status("Label Created", "2026-01-02"),
        snapshot_with_status("delivered", "2026-01-03")},
       {}},
      {"returned",
       {snapshot_with_status("Returned", "2026-03-12")},
       {"Returned", "2026-03-12", {}}},
      {"delivered",
       {snapshot_with_status("Delivered", "2026-02-15", {"Gadget"})},
       {"Delivered", "2026-02-15", {"Gadget"}}},
      {"returning",
       {snapshot_with_status("Return In Transit", "2026-03-10")},
       {"Returning", "2026-03-10", {}}},
      {"in transit",
       {snapshot_with_status("In Transit", "2026-03-01", {"Widget"})},
       {"Shipped", "2026-03-01", {"Widget"}}},
      {"most recent wins",
       {snapshot_with_status("Delivered", "2026-01-15", {"Old Item"}),
        snapshot_with_status("In Transit", "2026-03-01", {"New Item"})},
       {"Shipped", "2026-03-01", {"New Item"}}},
      {"products kept in order",
       {snapshot_with_status("Delivered", "2026-03-20", {"Alpha", "Beta"})},
       {"Delivered", "2026-03-20", {"Alpha", "Beta"}}},
      {"tie: later in list wins",
       {snapshot_with_status("Delivered", "2026-03-01", {"First"}),
        snapshot_with_status("Returned", "2026-03-01", {"Second"})},
       {"Returned", "2026-03-01", {"Second"}}},
      {"undated loses to dated",
       {snapshot_with_status("Delivered", "2026-03-01", {"Dated"}),
        snapshot_with_status("Returned", std::nullopt, {"Undated"})},
       {"Delivered", "2026-03-01", {"Dated"}}},
      {"undated alone", {snapshot_with_status("Returned", std::nullopt)}, {"Returned", "", {}}},
      {"unlabelled newer is ignored",
       {snapshot_with_status("Delivered", "2026-03-01"),
        snapshot_with_status("Not Shipped", "2026-04-01")},
       {"Delivered", "2026-03-01", {}}},
  };
  for (const Case& c : cases) {
    const LastActivity got = compute_last_activity(c.snapshots);
    EXPECT_EQ(got, c.expected) << c.what;
    // Because In Transit is always renamed, the raw status text never appears in any label.
    EXPECT_EQ(got.label.find("In Transit"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace app::dashboard
