/*
 * Implements tab cycling over the four modes, their labels and debug names, access to each mode's
 * own state, and the layered Esc key. A mode's tab position is its enumerator's underlying value,
 * so `next` and `prev` use modular arithmetic over `all`, and `mode_states` is indexed by that
 * same value. An Esc press goes through `handle_esc_layered_at` first. Only when no focused search
 * box, no search text and no filtered view remains does it reach `handle_esc_at`, the one place
 * that reads or writes `last_esc_at`.
 */
#include "app/dashboard/discovery.h"

namespace app::dashboard {

namespace {

// Each table lists names in enumerator order, because `name_of` looks a name up by the
// enumerator's position.
constexpr std::string_view kModeLabels[] = {"Status Updated", "Ship Date", "Recipient",
                                            "Product Shipped"};
constexpr std::string_view kModeNames[] = {"ByStatusUpdated", "ByShipDate", "ByRecipient",
                                           "ByProductShipped"};
constexpr std::string_view kViewNames[] = {"OptionGrid", "FilteredCards", "CardGrid"};
constexpr std::string_view kEscNames[] = {"DefocusSearch", "ClearSearch", "ReturnToOptionGrid",
                                          "ClearFiltersAndScrollTop", "ResetToDefault"};

// The name of an enumeration value by its position; the empty text for a value outside the
// enumeration.
template <class Enum, std::size_t N>
std::string_view name_of(Enum value, const std::string_view (&names)[N]) {
  const auto position = static_cast<std::size_t>(value);
  // A value cast from an integer outside the enumeration gets an empty view instead of a read past
  // the end of the table.
  return position < N ? names[position] : std::string_view();
}

}  // namespace

DiscoveryMode next(DiscoveryMode mode) { return all[(index(mode) + 1) % all.size()]; }

// Adding size − 1 instead of subtracting 1 keeps the unsigned arithmetic from wrapping: index 0
// gives (0 + 3) % 4 = 3, which is `ByProductShipped`.
DiscoveryMode prev(DiscoveryMode mode) { return all[(index(mode) + all.size() - 1) % all.size()]; }

// `mode_state` and `next` index arrays with this value, so they expect one of the four
// enumerators.
std::size_t index(DiscoveryMode mode) { return static_cast<std::size_t>(mode); }

std::string_view label(DiscoveryMode mode) { return name_of(mode, kModeLabels); }

std::string_view to_debug(DiscoveryMode mode) { return name_of(mode, kModeNames); }

std::string_view to_debug(ModeViewState view) { return name_of(view, kViewNames); }

std::string_view to_debug(EscAction action) { return name_of(action, kEscNames); }

void DiscoveryState::set_mode(DiscoveryMode new_mode) { mode = new_mode; }

const ModeState& DiscoveryState::mode_state(DiscoveryMode of) const {
  return mode_states[index(of)];
}

ModeState& DiscoveryState::mode_state_mut(DiscoveryMode of) { return mode_states[index(of)]; }

const ModeState& DiscoveryState::current_mode_state() const { return mode_state(mode); }

ModeState& DiscoveryState::current_mode_state_mut() { return mode_state_mut(mode); }

EscAction DiscoveryState::handle_esc_at(Instant now) {
  // An instant at or before the recorded one counts as inside the window. With the record at t, a
  // press at t + 500 ms resets (500 ≤ 500), while a press at t + 501 ms only records a new
  // instant.
  if (last_esc_at && (now <= *last_esc_at || now - *last_esc_at <= DOUBLE_ESC_WINDOW)) {
    // Forgetting the record means a third quick press starts a new pair instead of resetting
    // again.
    last_esc_at.reset();
    mode = DiscoveryMode::ByStatusUpdated;
    return EscAction::ResetToDefault;
  }
  last_esc_at = now;
  return EscAction::ClearFiltersAndScrollTop;
}

EscAction DiscoveryState::handle_esc() { return handle_esc_at(std::chrono::steady_clock::now()); }

EscAction DiscoveryState::handle_esc_layered_at(bool search_focused, Instant now) {
  // Focus is checked first, so this press changes nothing, not even `last_esc_at`.
  if (search_focused) return EscAction::DefocusSearch;
  ModeState& current = current_mode_state_mut();
  if (!current.search_text.empty()) {
    current.search_text.clear();
    return EscAction::ClearSearch;
  }
  // `CardGrid` and `OptionGrid` views fall through to the mode-home step.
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
