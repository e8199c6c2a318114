// Archive state of a dashboard card.
#pragma once

namespace app::dashboard {

// Active: shown. ToBeArchived: shown, waiting to be archived. Archived: hidden unless
// archived cards are asked for.
enum class ArchiveState { Active, ToBeArchived, Archived };

}  // namespace app::dashboard
