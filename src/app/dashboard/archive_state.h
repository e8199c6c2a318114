// Archive state of a dashboard card, apart from the archive rules and store (archive.h) so
// that the card view model can carry it.
#pragma once

#include <string_view>

namespace app::dashboard {

// Active: shown. ToBeArchived: shown, waiting to be archived. Archived: hidden unless
// archived cards are asked for.
enum class ArchiveState { Active, ToBeArchived, Archived };

// The variant name, such as "ToBeArchived"; static storage. It is also the state's name in
// the archive file.
std::string_view to_debug(ArchiveState state);

}  // namespace app::dashboard
