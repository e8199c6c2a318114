#include "app/dashboard/discovery.h"

namespace app::dashboard {

DiscoveryMode next(DiscoveryMode mode) { return all[(index(mode) + 1) % all.size()]; }

DiscoveryMode prev(DiscoveryMode mode) { return all[(index(mode) + all.size() - 1) % all.size()]; }

std::size_t index(DiscoveryMode mode) {
  switch (mode) {
    case DiscoveryMode::ByStatusUpdated:
      return 0;
    case DiscoveryMode::ByShipDate:
      return 1;
    case DiscoveryMode::ByRecipient:
      return 2;
    case DiscoveryMode::ByProductShipped:
      return 3;
  }
  return 0;
}

std::string_view label(DiscoveryMode mode) {
  switch (mode) {
    case DiscoveryMode::ByStatusUpdated:
      return "Status Updated";
    case DiscoveryMode::ByShipDate:
      return "Ship Date";
    case DiscoveryMode::ByRecipient:
      return "Recipient";
    case DiscoveryMode::ByProductShipped:
      return "Product Shipped";
  }
  return "";
}

std::string_view to_debug(DiscoveryMode mode) {
  switch (mode) {
    case DiscoveryMode::ByStatusUpdated:
      return "ByStatusUpdated";
    case DiscoveryMode::ByShipDate:
      return "ByShipDate";
    case DiscoveryMode::ByRecipient:
      return "ByRecipient";
    case DiscoveryMode::ByProductShipped:
      return "ByProductShipped";
  }
  return "";
}

std::string_view to_debug(ModeViewState view) {
  switch (view) {
    case ModeViewState::OptionGrid:
      return "OptionGrid";
    case ModeViewState::FilteredCards:
      return "FilteredCards";
    case ModeViewState::CardGrid:
      return "CardGrid";
  }
  return "";
}

std::string_view to_debug(EscAction action) {
  switch (action) {
    case EscAction::DefocusSearch:
      return "DefocusSearch";
    case EscAction::ClearSearch:
      return "ClearSearch";
    case EscAction::ReturnToOptionGrid:
      return "ReturnToOptionGrid";
    case EscAction::ClearFiltersAndScrollTop:
      return "ClearFiltersAndScrollTop";
    case EscAction::ResetToDefault:
      return "ResetToDefault";
  }
  return "";
}

void DiscoveryState::set_mode(DiscoveryMode new_mode) { mode = new_mode; }

const ModeState& DiscoveryState::mode_state(DiscoveryMode of) const {
  return mode_states[index(of)];
}

ModeState& DiscoveryState::mode_state_mut(DiscoveryMode of) { return mode_states[index(of)]; }

const ModeState& DiscoveryState::current_mode_state() const { return mode_state(mode); }

ModeState& DiscoveryState::current_mode_state_mut() { return mode_state_mut(mode); }

EscAction DiscoveryState::handle_esc_at(Instant now) {
  if (last_esc_at && (now <= *last_esc_at || now - *last_esc_at <= DOUBLE_ESC_WINDOW)) {
    last_esc_at.reset();
    mode = DiscoveryMode::ByStatusUpdated;
    return EscAction::ResetToDefault;
  }
  last_esc_at = now;
  return EscAction::ClearFiltersAndScrollTop;
}

EscAction DiscoveryState::handle_esc() { return handle_esc_at(std::chrono::steady_clock::now()); }

EscAction DiscoveryState::handle_esc_layered_at(bool search_focused, Instant now) {
  if (search_focused) return EscAction::DefocusSearch;
  ModeState& current = current_mode_state_mut();
  if (!current.search_text.empty()) {
    current.search_text.clear();
    return EscAction::ClearSearch;
  }
  if (current.view_state == ModeViewState::FilteredCards) {
    current.view_state = ModeViewState::OptionGrid;
    current.selected_tile.reset();
    return EscAction::ReturnToOptionGrid;
  }
  return handle_esc_at(now);
}

EscAction DiscoveryState::handle_esc_layered(bool search_focused) {
  return handle_esc_layered_at(search_focused, std::chrono::steady_clock::now());
}

}  // namespace app::dashboard
