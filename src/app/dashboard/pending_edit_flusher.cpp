#include "app/dashboard/pending_edit_flusher.h"

namespace app::dashboard {

void queue_unit_state_edit(service::db::SqliteStore&, std::string_view, std::string_view,
                           const std::optional<std::string>&) {}

}  // namespace app::dashboard
