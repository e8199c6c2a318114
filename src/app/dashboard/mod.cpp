/*
 * Implements `DashboardRuntime`. Every per-card operation goes through `card`, which finds or
 * creates the entry, so any card id works, even one never seen before. Discovery operations act on
 * the current mode's `ModeState` through `DiscoveryState`, and mode switches change only the mode.
 * Esc calls forward to the discovery state, which reads the monotonic clock. `toast_message_for`
 * maps each Esc answer to its confirmation text.
 */
#include "app/dashboard/mod.h"

#include <algorithm>
#include <utility>

namespace app::dashboard {

std::string_view to_debug(EditState state) {
  switch (state) {
    case EditState::Idle:
      return "Idle";
    case EditState::EditingNote:
      return "EditingNote";
    case EditState::EditingItems:
      return "EditingItems";
    case EditState::Saving:
      return "Saving";
    case EditState::SaveError:
      return "SaveError";
  }
  // A value outside the enumeration gets an empty view.
  return {};
}

CardUiState& DashboardRuntime::card(std::string_view card_id) {
  // Because the map's comparator is `std::less<>`, a `string_view` can search it directly. A key
  // string is only built on a miss.
  auto found = card_ui.find(card_id);
  if (found == card_ui.end()) found = card_ui.emplace(std::string(card_id), CardUiState{}).first;
  return found->second;
}

void DashboardRuntime::toggle_summary(std::string_view card_id) {
  CardUiState& state = card(card_id);
  state.summary_open = !state.summary_open;
}

void DashboardRuntime::begin_note_edit(std::string_view card_id) {
  CardUiState& state = card(card_id);
  state.edit_state = EditState::EditingNote;
  // Starting a new edit drops the message left by an earlier failed save.
  state.save_error.reset();
}

void DashboardRuntime::mark_saving(std::string_view card_id) {
  // `save_error` is left as it is, so a message from an earlier failure survives until `complete`
  // or `begin_note_edit`.
  card(card_id).edit_state = EditState::Saving;
}

void DashboardRuntime::complete(std::string_view card_id) {
  CardUiState& state = card(card_id);
  state.edit_state = EditState::Idle;
  state.save_error.reset();
}

void DashboardRuntime::mark_save_error(std::string_view card_id, std::string message) {
  CardUiState& state = card(card_id);
  state.edit_state = EditState::SaveError;
  state.save_error = std::move(message);
}

DiscoveryMode DashboardRuntime::mode() const { return discovery.mode; }

const ModeState& DashboardRuntime::current_mode_state() const {
  return discovery.current_mode_state();
}

void DashboardRuntime::handle_search(std::string_view text) {
  // The text is copied into the mode's own string.
  discovery.current_mode_state_mut().search_text = text;
}

void DashboardRuntime::select_tile(std::string_view tile) {
  ModeState& state = discovery.current_mode_state_mut();
  state.selected_tile = std::string(tile);
  // Choosing a tile always switches to the filtered view. A later layered Esc returns the view to
  // `OptionGrid` and clears the tile.
  state.view_state = ModeViewState::FilteredCards;
}

void DashboardRuntime::toggle_status_filter(std::string_view status) {
  auto& filters = discovery.current_mode_state_mut().selected_status_filters;
  // The set uses the default comparator, so the lookup needs a `std::string` built from `status`.
  const auto found = filters.find(std::string(status));
  if (found != filters.end()) {
    filters.erase(found);
  } else {
    filters.emplace(status);
  }
}

DiscoveryMode DashboardRuntime::switch_mode_up() {
  discovery.set_mode(prev(discovery.mode));
  return discovery.mode;
}

DiscoveryMode DashboardRuntime::switch_mode_down() {
  discovery.set_mode(next(discovery.mode));
  return discovery.mode;
}

DiscoveryMode DashboardRuntime::set_mode_by_index(std::int32_t index) {
  const std::int32_t last = static_cast<std::int32_t>(all.size()) - 1;
  // The index is clamped before the cast, so a negative index never wraps to a huge unsigned
  // value. For example, −2 gives `ByStatusUpdated` and 9 gives `ByProductShipped`.
  discovery.set_mode(all[static_cast<std::size_t>(std::clamp(index, 0, last))]);
  return discovery.mode;
}

EscAction DashboardRuntime::handle_esc() { return discovery.handle_esc(); }

EscAction DashboardRuntime::handle_esc_layered(bool search_focused) {
  return discovery.handle_esc_layered(search_focused);
}

std::string_view toast_message_for(EscAction action) {
  switch (action) {
    case EscAction::DefocusSearch:
      return "";
    case EscAction::ClearSearch:
      return "Search cleared";
    case EscAction::ReturnToOptionGrid:
      return "Back to grid";
    case EscAction::ClearFiltersAndScrollTop:
      return "Filters cleared";
    case EscAction::ResetToDefault:
      return "Back to Status Updated";
  }
  // A value outside the enumeration gets an empty view, the same as for `DefocusSearch`.
  return {};
}

}  // namespace app::dashboard
