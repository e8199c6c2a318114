// The dashboard's runtime state: what the window layer keeps between events. Per card, the
// UI state (summary open or closed, and where the card stands in editing and saving a
// note); the discovery state (modes, per-mode search, filters, tiles and views, the Esc
// key); and an archive store without a file.
//
// One owner on the window layer's thread; no locking. The runtime starts no work, writes
// no log and saves nothing; it reads no wall-clock time, only the monotonic clock in the
// Esc handling. No operation fails.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/dashboard/archive.h"
#include "app/dashboard/discovery.h"

namespace app::dashboard {

// Where a card stands in editing and saving a note. `EditingItems` is set by the window
// layer; no runtime operation sets it.
enum class EditState { Idle, EditingNote, EditingItems, Saving, SaveError };

// The variant name, such as "EditingNote"; static storage.
std::string_view to_debug(EditState state);

// The window layer's choice of card detail to show; the runtime only starts it at `Notes`.
enum class CardAuxChoice { Products, Units, Notes };

// The window layer's input mode on a card; the runtime only starts it at `View`.
enum class CardAuxMode { View, Edit, Review };

// The UI state of one card. The runtime reads and writes only `edit_state`, `summary_open`
// and `save_error`; the other fields are the window layer's.
struct CardUiState {
  CardAuxChoice aux_choice = CardAuxChoice::Notes;
  CardAuxMode aux_mode = CardAuxMode::View;
  std::optional<std::string> aux_text;
  EditState edit_state = EditState::Idle;
  bool summary_open = false;
  std::optional<std::string> save_error;  // the message of the last failed save

  bool operator==(const CardUiState&) const = default;
};

// The dashboard's in-memory state. A default-constructed runtime is the start state: no
// card entries, the start discovery state (`ByStatusUpdated`, four default mode states, no
// Esc recorded) and an empty archive store without a path, which no operation here uses.
class DashboardRuntime {
 public:
  // Per card id; an entry is created with the default state the first time an operation
  // touches the card, and never removed. The window layer reads entries directly.
  std::map<std::string, CardUiState, std::less<>> card_ui;
  DiscoveryState discovery;
  ArchiveStore archive;

  // Per-card operations. Each creates the card's entry when missing; any state may follow
  // any other.

  // Opens a closed summary, closes an open one.
  void toggle_summary(std::string_view card_id);
  // `EditingNote`; the save error is cleared.
  void begin_note_edit(std::string_view card_id);
  // `Saving`; the save error is kept.
  void mark_saving(std::string_view card_id);
  // `Idle`; the save error is cleared.
  void complete(std::string_view card_id);
  // `SaveError`, keeping `message` as the save error.
  void mark_save_error(std::string_view card_id, std::string message);

  // Discovery operations, on the current mode's state unless said otherwise. Switching
  // modes changes nothing but the mode: every mode keeps its search text, filters, tile and
  // view, and the Esc record stays.

  DiscoveryMode mode() const;
  // Valid as long as the runtime; reflects later changes of that mode's state.
  const ModeState& current_mode_state() const;
  // The search text becomes `text`, unchanged (not trimmed).
  void handle_search(std::string_view text);
  // The tile becomes `tile`, and the view `FilteredCards`.
  void select_tile(std::string_view tile);
  // Removes `status` from the selected status filters when there (exact comparison), adds
  // it otherwise.
  void toggle_status_filter(std::string_view status);
  // The mode before the current one in tab order (the first wraps to the last); returns it.
  DiscoveryMode switch_mode_up();
  // The mode after the current one in tab order (the last wraps to the first); returns it.
  DiscoveryMode switch_mode_down();
  // Makes the mode at tab position `index`, clamped to 0 to 3, current; returns it.
  DiscoveryMode set_mode_by_index(std::int32_t index);
  // The discovery state's mode-home step at the monotonic clock's current instant.
  EscAction handle_esc();
  // A whole layered Esc press at the monotonic clock's current instant.
  EscAction handle_esc_layered(bool search_focused);

 private:
  CardUiState& card(std::string_view card_id);
};

// The confirmation message for an Esc answer: "" for `DefocusSearch`, "Search cleared",
// "Back to grid", "Filters cleared" or "Back to Status Updated"; static storage.
std::string_view toast_message_for(EscAction action);

}  // namespace app::dashboard
