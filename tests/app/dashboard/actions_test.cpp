/*
 * Tests the dashboard's two dispatchers against a recording client. Each edit request or refresh
 * must cause exactly one client call, in a fixed debug form, and yield a receipt built from the
 * client's answer. A minimal client shows that the interface's default bodies let edits succeed.
 * Static assertions pin which types satisfy ActionClient, and PrintTo gives failed comparisons
 * readable receipts.
 */
#include "app/dashboard/actions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/debug_form.h"
#include "common/mutex.h"

namespace app::dashboard {

// GoogleTest finds these printers by argument-dependent lookup, so they must live in the receipts'
// namespace.
void PrintTo(const EditReceipt& receipt, std::ostream* out) {
  *out << "{error: " << common::debug_optional(receipt.error)
       << ", succeeded: " << receipt.succeeded << ", conflict: " << receipt.conflict << "}";
}

void PrintTo(const RefreshReceipt& receipt, std::ostream* out) {
  *out << "{recipient_id: " << common::debug_optional(receipt.recipient_id)
       << ", error: " << common::debug_optional(receipt.error)
       << ", succeeded: " << receipt.succeeded << "}";
}

namespace {

using common::debug_optional;
using common::debug_quote;

// Records every call in its debug form, such as `remove_item("item-1")`, and answers each
// with `fail_with` as the error, or success when it holds none. Operations are const, so
// the record sits behind the client's own lock.
class RecordingClient : public DashboardActionClient {
 public:
  // With no failure text every operation succeeds; with one, every operation fails with exactly
  // that text, even an empty one.
  explicit RecordingClient(std::optional<std::string> fail_with = std::nullopt)
      : fail_with_(std::move(fail_with)) {}

  // Returns a copy taken under the lock, so the caller never holds a reference into the guarded
  // list.
  std::vector<std::string> calls() const {
    common::MutexLock lock(mutex_);
    return calls_;
  }

  // Answers no cards; these tests check only the recorded call.
  std::vector<RecipientCardSnapshot> fetch_card_snapshots() const override {
    record("fetch_card_snapshots()");
    return {};
  }
  std::expected<void, std::string> refresh_all() const override {
    record("refresh_all()");
    return outcome();
  }
  std::expected<void, std::string> refresh_recipient(std::string_view recipient_id) const override {
    record("refresh_recipient(" + debug_quote(recipient_id) + ")");
    return outcome();
  }
  std::expected<std::string, std::string> add_item(
      std::string_view package_id, std::string_view name, std::optional<std::string> extra_text_1,
      std::optional<std::string> extra_text_2) const override {
    record("add_item(" + debug_quote(package_id) + ", " + debug_quote(name) + ", " +
           debug_optional(extra_text_1) + ", " + debug_optional(extra_text_2) + ")");
    // On success the new item's id is the fixed "item-new", which the edit receipt has no field to
    // carry.
    if (fail_with_) return std::unexpected(*fail_with_);
    return "item-new";
  }
  std::expected<void, std::string> remove_item(std::string_view item_id) const override {
    record("remove_item(" + debug_quote(item_id) + ")");
    return outcome();
  }
  std::expected<void, std::string> rename_item(std::string_view item_id,
                                               std::string_view new_name) const override {
    record("rename_item(" + debug_quote(item_id) + ", " + debug_quote(new_name) + ")");
    return outcome();
  }
  std::expected<void, std::string> save_note(std::string_view card_id,
                                             std::string_view content) const override {
    record("save_note(" + debug_quote(card_id) + ", " + debug_quote(content) + ")");
    return outcome();
  }

 private:
  // Every operation is const, so recording goes through a mutable vector guarded by a mutable
  // mutex.
  void record(std::string call) const {
    common::MutexLock lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::expected<void, std::string> outcome() const {
    if (fail_with_) return std::unexpected(*fail_with_);
    return {};
  }

  // Set once at construction and never changed, so reading it needs no lock.
  const std::optional<std::string> fail_with_;
  mutable common::Mutex mutex_;
  mutable std::vector<std::string> calls_ GUARDED_BY(mutex_);
};

// Supplies only the operations without a default body.
class MinimalClient : public DashboardActionClient {
 public:
  // Defines only the three operations the interface leaves without a body, and each one answers
  // with empty success.
  std::vector<RecipientCardSnapshot> fetch_card_snapshots() const override { return {}; }
  std::expected<void, std::string> refresh_all() const override { return {}; }
  std::expected<void, std::string> refresh_recipient(std::string_view) const override { return {}; }
};

// The concept accepts the interface itself and both test clients, and it rejects a type with no
// operations, such as int.
static_assert(ActionClient<RecordingClient>);
static_assert(ActionClient<MinimalClient>);
static_assert(ActionClient<DashboardActionClient>);
static_assert(!ActionClient<int>);

// The receipt every successful edit must give.
const EditReceipt kEditSucceeded{.error = std::nullopt, .succeeded = true, .conflict = false};

// A failed edit keeps the client's text unchanged; whether it counts as a conflict is given per
// case.
EditReceipt edit_failed(std::string error, bool conflict) {
  return {.error = std::move(error), .succeeded = false, .conflict = conflict};
}

TEST(EditDispatcher, OneClientCallPerEditAndItsReceipt) {
  struct Case {
    const char* what;
    CardEditRequest request;
    std::optional<std::string> fail_with;
    std::string call;
    EditReceipt receipt;
  };
  // Only the fields the client needs are forwarded: the recipient id that opens AddItem and
  // RemoveItem never reaches the call, and SaveNote's second field is the card id. An error counts
  // as a conflict exactly when it contains the lowercase text "conflict" anywhere. So "conflicting
  // edit" is a conflict, "Conflict on item" is not, and an empty error is a plain failure.
  const Case cases[] = {
      {"add item without extra texts",
       AddItem{"r-1", "pkg-1", "New Item", std::nullopt, std::nullopt}, std::nullopt,
       R"(add_item("pkg-1", "New Item", None, None))", kEditSucceeded},
      {"add item with extra texts", AddItem{"r-1", "pkg-1", "New Item", "first", "second"},
       std::nullopt, R"(add_item("pkg-1", "New Item", Some("first"), Some("second")))",
       kEditSucceeded},
      {"add item fails", AddItem{"r-1", "pkg-1", "N", std::nullopt, "x"}, "no such package",
       R"(add_item("pkg-1", "N", None, Some("x")))", edit_failed("no such package", false)},
      {"remove item fails", RemoveItem{"r-1", "item-1"}, "not found", R"(remove_item("item-1"))",
       edit_failed("not found", false)},
      {"rename item", RenameItem{"item-1", "Renamed"}, std::nullopt,
       R"(rename_item("item-1", "Renamed"))", kEditSucceeded},
      {"save note under the package id", SaveNote{"r-1", "pkg-1", "A note"}, std::nullopt,
       R"(save_note("pkg-1", "A note"))", kEditSucceeded},
      {"conflict anywhere in the error", RenameItem{"item-1", "X"}, "version conflict: retry",
       R"(rename_item("item-1", "X"))", edit_failed("version conflict: retry", true)},
      {"conflict inside a word", SaveNote{"r-1", "r-1", "n"}, "conflicting edit",
       R"(save_note("r-1", "n"))", edit_failed("conflicting edit", true)},
      {"capitalised Conflict is no conflict", RemoveItem{"r-1", "item-2"}, "Conflict on item",
       R"(remove_item("item-2"))", edit_failed("Conflict on item", false)},
      {"empty error text", RemoveItem{"r-1", "item-3"}, "", R"(remove_item("item-3"))",
       edit_failed("", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh client per case keeps each call list to that case alone.
    const RecordingClient client(c.fail_with);
    const EditDispatcher dispatcher(client);
    EXPECT_EQ(dispatcher.dispatch(c.request), c.receipt);
    // Exactly one call per request, with no retry after a failure.
    EXPECT_EQ(client.calls(), std::vector<std::string>{c.call});
  }
}

TEST(RefreshDispatcher, OneClientCallPerRefreshAndItsReceipt) {
  struct Case {
    const char* what;
    std::optional<std::string> recipient_id;
    std::optional<std::string> fail_with;
    std::string call;
    RefreshReceipt receipt;
  };
  // A recipient id selects refresh_recipient and is echoed in the receipt, even when the refresh
  // fails. No id selects refresh_all and leaves the receipt's id empty.
  const Case cases[] = {
      {"one card",
       "r-1",
       std::nullopt,
       R"(refresh_recipient("r-1"))",
       {.recipient_id = "r-1", .error = std::nullopt, .succeeded = true}},
      {"one card fails and is still named",
       "r-1",
       "card refresh failed",
       R"(refresh_recipient("r-1"))",
       {.recipient_id = "r-1", .error = "card refresh failed", .succeeded = false}},
      {"all cards",
       std::nullopt,
       std::nullopt,
       "refresh_all()",
       {.recipient_id = std::nullopt, .error = std::nullopt, .succeeded = true}},
      {"all cards fail",
       std::nullopt,
       "global refresh failed",
       "refresh_all()",
       {.recipient_id = std::nullopt, .error = "global refresh failed", .succeeded = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordingClient client(c.fail_with);
    const RefreshDispatcher dispatcher(client);
    EXPECT_EQ(dispatcher.dispatch(c.recipient_id), c.receipt);
    EXPECT_EQ(client.calls(), std::vector<std::string>{c.call});
  }
}

// Through the interface type, a client that supplies only the three required operations
// takes the default bodies, with which every edit succeeds.
TEST(EditDispatcher, DefaultBodiesLetEveryEditSucceed) {
  const MinimalClient concrete;
  const DashboardActionClient& client = concrete;
  const EditDispatcher edits(client);
  const CardEditRequest requests[] = {
      AddItem{"r-1", "pkg-1", "New Item", std::nullopt, std::nullopt},
      RemoveItem{"r-1", "item-1"},
      RenameItem{"item-1", "Renamed"},
      SaveNote{"r-1", "pkg-1", "A note"},
  };
  // Each of the four edit kinds succeeds, though the client defines none of the edit operations.
  for (const CardEditRequest& request : requests)
    EXPECT_EQ(edits.dispatch(request), kEditSucceeded);

  // The refresh dispatcher takes the concrete client directly. Its refresh_recipient answers
  // success, and the receipt echoes the id.
  const RefreshDispatcher refreshes(concrete);
  EXPECT_EQ(refreshes.dispatch("r-1"),
            (RefreshReceipt{.recipient_id = "r-1", .error = std::nullopt, .succeeded = true}));
}

}  // namespace
}  // namespace app::dashboard
