/*
 * Implements InMemoryRepository over three hash maps of records keyed by id. Every write goes
 * through versioned_upsert, which enforces the optimistic version rule. The catalogue operations
 * layer item creation, search and soft removal on top of the item map, and ServiceError::to_debug
 * formats errors with the shared debug helpers.
 */
#include "service/db/repository.h"

#include <uuid/uuid.h>

#include "common/debug_form.h"
#include "common/text.h"

namespace service::db {
namespace {

std::string_view kind_name(ServiceError::Kind kind) {
  switch (kind) {
    case ServiceError::Kind::NotFound:
      return "NotFound";
    case ServiceError::Kind::Conflict:
      return "Conflict";
    case ServiceError::Kind::Unavailable:
      return "Unavailable";
  }
  // Reached only for a value outside the three enumerators, such as one cast from an integer.
  return "Unavailable";
}

std::string new_uuid_v4() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // uuid_unparse_lower writes 36 characters plus a terminating NUL, hence the 37-byte buffer and
  // the explicit length of 36.
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

}  // namespace

std::string ServiceError::to_debug() const {
  return common::debug_variant(kind_name(kind), common::debug_quote(message));
}

template <class Record>
std::expected<std::int64_t, VersionConflict> InMemoryRepository::versioned_upsert(
    Map<Record>& map, Record record, std::int64_t expected_version) {
  auto stored = map.find(record.id);
  if (stored == map.end()) {
    record.version = 1;
    // The key is copied out before record is moved, since both go into emplace and the order in
    // which the arguments are used is not fixed.
    std::string id = record.id;
    map.emplace(std::move(id), std::move(record));
    return 1;
  }
  // A stored record rejects any expected_version other than its own, including 0 and negative
  // values; stored version 3 with expected 2 gives VersionConflict{2, 3}.
  if (stored->second.version != expected_version) {
    return std::unexpected(VersionConflict{expected_version, stored->second.version});
  }
  // Versions start at 1 and grow by one per accepted write, so 2^63 writes would be needed
  // to overflow: out of reach.
  record.version = stored->second.version + 1;
  stored->second = std::move(record);
  return stored->second.version;
}

std::expected<std::int64_t, VersionConflict> InMemoryRepository::upsert_recipient_record(
    RecipientRecord record, std::int64_t expected_version) {
  return versioned_upsert(recipient_records_, std::move(record), expected_version);
}

std::expected<std::int64_t, VersionConflict> InMemoryRepository::upsert_package(
    PackageRecord record, std::int64_t expected_version) {
  return versioned_upsert(packages_, std::move(record), expected_version);
}

std::expected<std::int64_t, VersionConflict> InMemoryRepository::upsert_item(
    ItemRecord record, std::int64_t expected_version) {
  return versioned_upsert(items_, std::move(record), expected_version);
}

bool InMemoryRepository::deactivate_item(std::string_view id) {
  auto stored = items_.find(id);
  if (stored == items_.end()) return false;
  stored->second.is_active = false;
  return true;
}

std::vector<ItemRecord> InMemoryRepository::list_active_items() const {
  std::vector<ItemRecord> active;
  for (const auto& [id, item] : items_) {
    if (item.is_active) active.push_back(item);
  }
  return active;
}

std::optional<ItemRecord> InMemoryRepository::get_item(std::string_view id) const {
  auto stored = items_.find(id);
  if (stored == items_.end()) return std::nullopt;
  return stored->second;
}

std::expected<std::string, ServiceError> InMemoryRepository::add_catalog_item(
    std::string package_id, std::string name, std::optional<std::string> extra_text_1,
    std::optional<std::string> extra_text_2) {
  // ItemRecord lists extra_text_2 before extra_text_1, so the aggregate takes them in that order;
  // the version of 0 is overwritten with 1 on insert.
  std::string id = new_uuid_v4();
  // The id is new, so the write inserts the item with version 1.
  (void)upsert_item(ItemRecord{id, std::move(package_id), std::move(name), std::move(extra_text_2),
                               std::move(extra_text_1), 0, true},
                    0);
  return id;
}

std::vector<CatalogItem> InMemoryRepository::search_items(std::string_view query) const {
  // The query is lower-cased once here rather than once per item.
  const std::string needle = common::to_lower_full(query);
  std::vector<CatalogItem> found;
  for (const auto& [id, item] : items_) {
    if (!item.is_active) continue;
    if (!common::lower_full_contains(item.name, needle)) continue;
    found.push_back(CatalogItem{item.id, item.name, item.extra_text_1, item.extra_text_2});
  }
  return found;
}

std::expected<void, ServiceError> InMemoryRepository::remove_catalog_item(std::string_view id) {
  // deactivate_item also returns true for an already inactive item, so repeated removal succeeds.
  if (deactivate_item(id)) return {};
  return std::unexpected(
      ServiceError{ServiceError::Kind::NotFound, "item " + std::string(id) + " not found"});
}

}  // namespace service::db
