// The operator's edits on a card and refresh requests, turned into calls on the dashboard's
// data client and reported back as receipts. Each dispatch makes exactly one client call;
// every outcome, success or error, comes back as a receipt, never as a failure.
//
// The dispatchers are generic over the client type: any type providing the operations of
// `DashboardActionClient` (service_client.h) will do, a subclass of it included. They hold
// only a non-owning reference to one client, which must outlive them, and keep no state
// between dispatches. They run on the caller's thread, hold no lock of their own, log
// nothing and retry nothing; calling them from several threads at once is as safe as the
// client's operations are (they are called through a const reference, so a client that
// changes its own state guards it with its own lock).
#pragma once

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/service_client.h"

namespace app::dashboard {

// The edits. `card_id` is the card on which the operator made the edit; it is never handed
// to the client.

// Creates a catalogue item named `name` in the package `package_id`, with the item's two
// optional texts.
struct AddItem {
  std::string card_id;
  std::string package_id;
  std::string name;
  std::optional<std::string> extra_text_1;
  std::optional<std::string> extra_text_2;

  bool operator==(const AddItem&) const = default;
};

// Removes the catalogue item `item_id`.
struct RemoveItem {
  std::string card_id;
  std::string item_id;

  bool operator==(const RemoveItem&) const = default;
};

// Renames the catalogue item `item_id` to `new_name`.
struct RenameItem {
  std::string item_id;
  std::string new_name;

  bool operator==(const RenameItem&) const = default;
};

// Saves the note `note`. The client receives `package_id` as the id to save it under, not
// `card_id`; which id the caller puts there is the caller's choice.
struct SaveNote {
  std::string card_id;
  std::string package_id;
  std::string note;

  bool operator==(const SaveNote&) const = default;
};

using CardEditRequest = std::variant<AddItem, RemoveItem, RenameItem, SaveNote>;

// The outcome of one edit.
struct EditReceipt {
  std::optional<std::string> error;  // the client's error text, unchanged; none on success
  bool succeeded = false;
  // The error text contains "conflict" (case-sensitive, anywhere); false on success.
  bool conflict = false;

  bool operator==(const EditReceipt&) const = default;
};

// The outcome of one refresh.
struct RefreshReceipt {
  std::optional<std::string> recipient_id;  // the card asked for; none for a refresh of all
  std::optional<std::string> error;         // the client's error text, unchanged
  bool succeeded = false;

  bool operator==(const RefreshReceipt&) const = default;
};

// A type whose const objects provide the client operations the dispatchers call, with the
// arguments and results of `DashboardActionClient`.
template <class Client>
concept ActionClient = requires(const Client& client, std::string_view text,
                                std::optional<std::string> extra) {
  {
    client.add_item(text, text, extra, extra)
    } -> std::same_as<std::expected<std::string, std::string>>;
  { client.remove_item(text) } -> std::same_as<std::expected<void, std::string>>;
  { client.rename_item(text, text) } -> std::same_as<std::expected<void, std::string>>;
  { client.save_note(text, text) } -> std::same_as<std::expected<void, std::string>>;
  { client.refresh_all() } -> std::same_as<std::expected<void, std::string>>;
  { client.refresh_recipient(text) } -> std::same_as<std::expected<void, std::string>>;
};

// Sends card edits to a client.
template <ActionClient Client>
class EditDispatcher {
 public:
  // Keeps a reference to `client`, which must outlive the dispatcher.
  explicit EditDispatcher(const Client& client) : client_(client) {}
  explicit EditDispatcher(const Client&&) = delete;

  // Makes the one client call of `request`:
  //   AddItem     add_item(package_id, name, extra_text_1, extra_text_2); the new item's id
  //               is discarded
  //   RemoveItem  remove_item(item_id)
  //   RenameItem  rename_item(item_id, new_name)
  //   SaveNote    save_note(package_id, note)
  // and reports its outcome.
  [[nodiscard]] EditReceipt dispatch(CardEditRequest request) const {
    std::optional<std::string> error =
        std::visit([this](auto& edit) { return call(std::move(edit)); }, request);
    const bool succeeded = !error;
    const bool conflict = error && error->contains("conflict");
    return {.error = std::move(error), .succeeded = succeeded, .conflict = conflict};
  }

 private:
  // Each returns the client's error text, or none on success.
  std::optional<std::string> call(AddItem&& edit) const {
    return error_of(client_.add_item(edit.package_id, edit.name, std::move(edit.extra_text_1),
                                     std::move(edit.extra_text_2)));
  }
  std::optional<std::string> call(RemoveItem&& edit) const {
    return error_of(client_.remove_item(edit.item_id));
  }
  std::optional<std::string> call(RenameItem&& edit) const {
    return error_of(client_.rename_item(edit.item_id, edit.new_name));
  }
  std::optional<std::string> call(SaveNote&& edit) const {
    return error_of(client_.save_note(edit.package_id, edit.note));
  }

  template <class Value>
  static std::optional<std::string> error_of(std::expected<Value, std::string> result) {
    if (result) return std::nullopt;
    return std::move(result).error();
  }

  const Client& client_;
};

// Sends refresh requests to a client.
template <ActionClient Client>
class RefreshDispatcher {
 public:
  // Keeps a reference to `client`, which must outlive the dispatcher.
  explicit RefreshDispatcher(const Client& client) : client_(client) {}
  explicit RefreshDispatcher(const Client&&) = delete;

  // No card id: calls refresh_all(). A card id: calls refresh_recipient(card id), and the
  // receipt names that card whatever the outcome.
  [[nodiscard]] RefreshReceipt dispatch(std::optional<std::string> recipient_id) const {
    std::expected<void, std::string> result =
        recipient_id ? client_.refresh_recipient(*recipient_id) : client_.refresh_all();
    std::optional<std::string> error;
    if (!result) error = std::move(result).error();
    return {.recipient_id = std::move(recipient_id),
            .error = std::move(error),
            .succeeded = result.has_value()};
  }

 private:
  const Client& client_;
};

}  // namespace app::dashboard
