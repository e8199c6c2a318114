// One result of a catalogue search: a plain record, passed by value. Kept apart from the
// repository so that the dashboard's client interface can name it without the repository.
#pragma once

#include <optional>
#include <string>

namespace service::db {

// An active catalogue item as a search finds it.
struct CatalogItem {
  std::string id;
  std::string name;
  std::optional<std::string> extra_text_1;
  std::optional<std::string> extra_text_2;

  bool operator==(const CatalogItem&) const = default;
};

}  // namespace service::db
