// The dashboard's discovery state: the current card order (mode), each mode's own search
// text, status filters, tile and view, and the layered Esc key. One owner on one thread; no
// locking. The only clock read is the monotonic clock, for the Esc double-press window, and
// every Esc operation also exists with the instant handed in.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace app::dashboard {

// The four card orders, in tab order; each value is its tab position.
enum class DiscoveryMode { ByStatusUpdated, ByShipDate, ByRecipient, ByProductShipped };

// `all`: the four modes in tab order.
inline constexpr std::array<DiscoveryMode, 4> all = {
    DiscoveryMode::ByStatusUpdated, DiscoveryMode::ByShipDate, DiscoveryMode::ByRecipient,
    DiscoveryMode::ByProductShipped};

// The mode after `mode` in tab order; the last wraps to the first.
DiscoveryMode next(DiscoveryMode mode);

// The mode before `mode` in tab order; the first wraps to the last.
DiscoveryMode prev(DiscoveryMode mode);

// The tab position, 0 to 3.
std::size_t index(DiscoveryMode mode);

// "Status Updated", "Ship Date", "Recipient" or "Product Shipped"; static storage.
std::string_view label(DiscoveryMode mode);

// The variant name, such as "ByRecipient"; static storage.
std::string_view to_debug(DiscoveryMode mode);

// What a mode shows: its grid of tiles, the cards of the selected tile, or all its cards.
enum class ModeViewState { OptionGrid, FilteredCards, CardGrid };

std::string_view to_debug(ModeViewState view);

// What an Esc press did, for the caller to act on and confirm.
enum class EscAction {
  DefocusSearch,
  ClearSearch,
  ReturnToOptionGrid,
  ClearFiltersAndScrollTop,
  ResetToDefault,
};

std::string_view to_debug(EscAction action);

// Two mode-home Esc presses at most this far apart (inclusive) reset the dashboard.
inline constexpr std::chrono::milliseconds DOUBLE_ESC_WINDOW{500};

// The state of one mode; it survives switching away from the mode and back.
struct ModeState {
  std::string search_text;
  std::set<std::string> selected_status_filters;  // statuses, and the pseudo-status "Unassigned"
  std::set<std::string> aux_filters;              // not read or changed by the core
  ModeViewState view_state = ModeViewState::CardGrid;
  std::optional<std::string> selected_tile;
  bool aux_flag = false;  // not read or changed by the core

  bool operator==(const ModeState&) const = default;
};

// The discovery state; a default-constructed state is the start state (`ByStatusUpdated`,
// four default mode states, no Esc recorded).
struct DiscoveryState {
  using Instant = std::chrono::steady_clock::time_point;

  DiscoveryMode mode = DiscoveryMode::ByStatusUpdated;
  std::array<ModeState, 4> mode_states;  // indexed by `index` of the mode
  std::optional<Instant> last_esc_at;    // last mode-home press that did not reset

  // Makes `new_mode` current; nothing else changes.
  void set_mode(DiscoveryMode new_mode);

  // The state of the given mode, or of the current mode. References stay valid as long as
  // this object does.
  const ModeState& mode_state(DiscoveryMode of) const;
  ModeState& mode_state_mut(DiscoveryMode of);
  const ModeState& current_mode_state() const;
  ModeState& current_mode_state_mut();

  // The mode-home step: a press at most `DOUBLE_ESC_WINDOW` after the recorded one (a `now`
  // before it counts as no time at all) forgets the record, makes `ByStatusUpdated` current
  // and answers `ResetToDefault`; any other press records `now` and answers
  // `ClearFiltersAndScrollTop`. Mode states are left as they are.
  EscAction handle_esc_at(Instant now);
  // The same at the monotonic clock's current instant.
  EscAction handle_esc();

  // A whole Esc press; the first matching layer answers: a focused search box
  // (`DefocusSearch`, nothing changes), a non-empty search text of the current mode (emptied,
  // `ClearSearch`), a `FilteredCards` view (back to `OptionGrid` with no tile,
  // `ReturnToOptionGrid`), else the mode-home step. Only the mode-home step reads or writes
  // `last_esc_at`.
  EscAction handle_esc_layered_at(bool search_focused, Instant now);
  // The same at the monotonic clock's current instant.
  EscAction handle_esc_layered(bool search_focused);

  bool operator==(const DiscoveryState&) const = default;
};

}  // namespace app::dashboard
