// In-memory records under versioned writes, and the item catalogue built on them.
//
// Every record lives under its text id with a version number. A writer names the version it
// last saw; the write is refused when the stored record has moved on. A record not stored
// yet is inserted with version 1 whatever version the writer named. The caller's own
// `version` field is never trusted: each accepted write overwrites it.
//
// Nothing is persisted, no outside call is made and nothing is logged. Thread-safety: an
// `InMemoryRepository` has no lock of its own; its owner serialises every call (the live
// client holds it behind a mutex for the whole of each catalogue operation). Reads hand out
// copies, so nothing returned refers into the repository.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/db/catalog_item.h"

namespace service::db {

// A recipient as the repository keeps it.
struct RecipientRecord {
  std::string id;
  std::string display_name;
  std::int64_t version = 0;

  bool operator==(const RecipientRecord&) const = default;
};

// A package of catalogue items sent to a recipient.
struct PackageRecord {
  std::string id;
  std::string recipient_id;
  std::optional<std::string> status;  // such as "Shipped"
  std::optional<std::string> status_date;
  std::vector<std::string> item_ids;
  std::int64_t version = 0;

  bool operator==(const PackageRecord&) const = default;
};

// One catalogue item. Items made by `add_catalog_item` have a random version 4 UUID as id;
// items written with `upsert_item` may have any id.
struct ItemRecord {
  std::string id;
  std::string package_id;
  std::string name;
  std::optional<std::string> extra_text_2;
  std::optional<std::string> extra_text_1;
  std::int64_t version = 0;
  bool is_active = true;  // false once removed from the catalogue; the item stays stored

  bool operator==(const ItemRecord&) const = default;
};

// The refusal of a versioned write: the version the caller named and the one stored.
struct VersionConflict {
  std::int64_t expected = 0;
  std::int64_t actual = 0;

  bool operator==(const VersionConflict&) const = default;
};

// The error of the catalogue operations. The catalogue itself raises only `NotFound`;
// the other kinds are for other sources of catalogue errors.
struct ServiceError {
  enum class Kind { NotFound, Conflict, Unavailable };
  Kind kind = Kind::NotFound;
  std::string message;

  // The diagnostic text handed to the dashboard: the kind's name and the message in its
  // quoted, escaped form, e.g. NotFound("item i-9 not found").
  std::string to_debug() const;

  bool operator==(const ServiceError&) const = default;
};

class InMemoryRepository {
 public:
  // An empty repository.
  InMemoryRepository() = default;

  // Versioned writes, the same rule for each kind of record: when `record.id` is stored
  // with version `expected_version`, the record replaces it whole with the version one
  // higher; when it is stored with another version, `VersionConflict` and nothing changes;
  // when it is not stored, it is inserted with version 1. Returns the stored version.
  [[nodiscard]] std::expected<std::int64_t, VersionConflict> upsert_recipient_record(
      RecipientRecord record, std::int64_t expected_version);
  [[nodiscard]] std::expected<std::int64_t, VersionConflict> upsert_package(
      PackageRecord record, std::int64_t expected_version);
  [[nodiscard]] std::expected<std::int64_t, VersionConflict> upsert_item(
      ItemRecord record, std::int64_t expected_version);

  // Marks the item inactive, keeping its version and other fields. Answers whether an item
  // with `id` exists (true also when it was inactive already).
  [[nodiscard]] bool deactivate_item(std::string_view id);

  // Copies of the active items, in no particular order.
  [[nodiscard]] std::vector<ItemRecord> list_active_items() const;

  // A copy of the item with `id`, active or not.
  [[nodiscard]] std::optional<ItemRecord> get_item(std::string_view id) const;

  // Adds an active item to the package under a new random UUID (version 4, lower-case,
  // hyphenated, 36 characters) and returns that id. Never fails.
  [[nodiscard]] std::expected<std::string, ServiceError> add_catalog_item(
      std::string package_id, std::string name, std::optional<std::string> extra_text_1,
      std::optional<std::string> extra_text_2);

  // The active items whose name contains `query`, both sides lower-cased by the Unicode
  // full lower-case mapping; the empty query finds every active item. Unsorted.
  [[nodiscard]] std::vector<CatalogItem> search_items(std::string_view query) const;

  // Removes the item from the catalogue (it stays stored, inactive). Removing an inactive
  // item succeeds again; an unknown id fails with NotFound "item {id} not found".
  [[nodiscard]] std::expected<void, ServiceError> remove_catalog_item(std::string_view id);

 private:
  // Keyed by id; the heterogeneous lookup lets callers look up by string_view.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  template <class Record>
  using Map = std::unordered_map<std::string, Record, Hash, std::equal_to<>>;

  template <class Record>
  [[nodiscard]] static std::expected<std::int64_t, VersionConflict> versioned_upsert(
      Map<Record>& map, Record record, std::int64_t expected_version);

  Map<RecipientRecord> recipient_records_;
  Map<PackageRecord> packages_;
  Map<ItemRecord> items_;
};

}  // namespace service::db
