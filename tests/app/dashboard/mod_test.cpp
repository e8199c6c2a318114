/*
 * Covers DashboardRuntime, which joins a map of per-card UI state keyed by card id with the
 * DiscoveryState tabs and an archive that starts with no path and no records. Card steps create an
 * entry on first use and move its edit state through editing, saving, error and idle. Tab moves,
 * search, tile and filter calls act on the current mode's ModeState. Esc goes to the discovery
 * state, and each answer maps to a toast text.
 */
#include "app/dashboard/mod.h"

#include <gtest/gtest.h>

#include <functional>

namespace app::dashboard {

// gtest finds these PrintTo overloads by argument-dependent lookup, so failed checks print the
// to_debug names rather than raw values.
static void PrintTo(EditState state, std::ostream* out) { *out << to_debug(state); }
static void PrintTo(DiscoveryMode mode, std::ostream* out) { *out << to_debug(mode); }
static void PrintTo(EscAction action, std::ostream* out) { *out << to_debug(action); }

namespace {

TEST(DashboardRuntime, StartState) {
  const DashboardRuntime runtime;
  EXPECT_TRUE(runtime.card_ui.empty());
  EXPECT_EQ(runtime.mode(), DiscoveryMode::ByStatusUpdated);
  EXPECT_EQ(runtime.discovery, DiscoveryState{});
  EXPECT_FALSE(runtime.archive.path());
  EXPECT_TRUE(runtime.archive.records().empty());

  const CardUiState card;
  EXPECT_EQ(card.aux_choice, CardAuxChoice::Notes);
  EXPECT_EQ(card.aux_mode, CardAuxMode::View);
  EXPECT_EQ(card.aux_text, std::nullopt);
  EXPECT_EQ(card.edit_state, EditState::Idle);
  EXPECT_FALSE(card.summary_open);
  EXPECT_EQ(card.save_error, std::nullopt);
  EXPECT_EQ(to_debug(EditState::EditingItems), "EditingItems");
}

TEST(DashboardRuntime, PerCardTransitions) {
  using Step = std::function<void(DashboardRuntime&)>;
  // Every step targets card "r-1", and the size check shows that the first step of any kind, even
  // a summary toggle, creates its entry.
  const Step begin = [](DashboardRuntime& r) { r.begin_note_edit("r-1"); };
  const Step saving = [](DashboardRuntime& r) { r.mark_saving("r-1"); };
  const Step complete = [](DashboardRuntime& r) { r.complete("r-1"); };
  const Step failed = [](DashboardRuntime& r) { r.mark_save_error("r-1", "network error"); };
  const Step toggle = [](DashboardRuntime& r) { r.toggle_summary("r-1"); };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    EditState edit_state;
    std::optional<std::string> save_error;
    bool summary_open;
  };
  // save_error survives a new save attempt but is cleared by begin_note_edit and by complete.
  // mark_saving works without a prior edit, and the summary flag moves independently of the edit
  // state.
  const Case cases[] = {
      {"summary opens", {toggle}, EditState::Idle, std::nullopt, true},
      {"and closes again", {toggle, toggle}, EditState::Idle, std::nullopt, false},
      {"edit", {begin}, EditState::EditingNote, std::nullopt, false},
      {"edit, save", {begin, saving}, EditState::Saving, std::nullopt, false},
      {"edit, save, done", {begin, saving, complete}, EditState::Idle, std::nullopt, false},
      {"save fails", {saving, failed}, EditState::SaveError, "network error", false},
      {"error kept while saving again",
       {failed, saving},
       EditState::Saving,
       "network error",
       false},
      {"error cleared by a new edit", {failed, begin}, EditState::EditingNote, std::nullopt, false},
      {"error cleared on success", {failed, complete}, EditState::Idle, std::nullopt, false},
      {"summary untouched by editing",
       {toggle, begin, failed},
       EditState::SaveError,
       "network error",
       true},
  };
  for (const Case& c : cases) {
    DashboardRuntime runtime;
    for (const Step& step : c.steps) step(runtime);
    ASSERT_EQ(runtime.card_ui.size(), 1u) << c.what;
    const CardUiState& state = runtime.card_ui.at("r-1");
    EXPECT_EQ(state.edit_state, c.edit_state) << c.what;
    EXPECT_EQ(state.save_error, c.save_error) << c.what;
    EXPECT_EQ(state.summary_open, c.summary_open) << c.what;
  }
}

TEST(DashboardRuntime, ModeSwitchingKeepsEachModesSearch) {
  DashboardRuntime runtime;
  runtime.handle_search("alice");
  EXPECT_EQ(runtime.current_mode_state().search_text, "alice");
  // switch_mode_down moves to the next tab and switch_mode_up to the previous one, each returning
  // the new mode. Every mode keeps its own search, stored untrimmed.
  EXPECT_EQ(runtime.switch_mode_down(), DiscoveryMode::ByShipDate);
  EXPECT_EQ(runtime.current_mode_state().search_text, "");
  runtime.handle_search("  bob ");
  EXPECT_EQ(runtime.switch_mode_up(), DiscoveryMode::ByStatusUpdated);
  EXPECT_EQ(runtime.current_mode_state().search_text, "alice");
  EXPECT_EQ(runtime.switch_mode_down(), DiscoveryMode::ByShipDate);
  EXPECT_EQ(runtime.current_mode_state().search_text, "  bob ");
  EXPECT_EQ(runtime.switch_mode_down(), DiscoveryMode::ByRecipient);

  DashboardRuntime wrapping;
  // From the first tab, up wraps to the last tab and down wraps back.
  EXPECT_EQ(wrapping.switch_mode_up(), DiscoveryMode::ByProductShipped);
  EXPECT_EQ(wrapping.switch_mode_down(), DiscoveryMode::ByStatusUpdated);
}

TEST(DashboardRuntime, SetModeByIndexClamps) {
  // Indexes clamp into 0..3: negatives, including INT32_MIN, give the first tab, and anything
  // above 3 gives the last.
  const std::pair<std::int32_t, DiscoveryMode> cases[] = {
      {-5, DiscoveryMode::ByStatusUpdated},  {0, DiscoveryMode::ByStatusUpdated},
      {2, DiscoveryMode::ByRecipient},       {3, DiscoveryMode::ByProductShipped},
      {99, DiscoveryMode::ByProductShipped}, {INT32_MIN, DiscoveryMode::ByStatusUpdated},
  };
  for (const auto& [index, expected] : cases) {
    DashboardRuntime runtime;
    EXPECT_EQ(runtime.set_mode_by_index(index), expected) << index;
    EXPECT_EQ(runtime.mode(), expected) << index;
  }
}

TEST(DashboardRuntime, TileAndStatusFilterActOnTheCurrentMode) {
  DashboardRuntime runtime;
  // Index 2 is ByRecipient, and the tile and filter calls below write only into its state.
  runtime.set_mode_by_index(2);
  // Selecting a tile also switches the view to the filtered cards.
  runtime.select_tile("Alice");
  runtime.toggle_status_filter("Delivered");
  runtime.toggle_status_filter("Unassigned");
  EXPECT_EQ(runtime.current_mode_state().view_state, ModeViewState::FilteredCards);
  EXPECT_EQ(runtime.current_mode_state().selected_tile, "Alice");
  EXPECT_EQ(runtime.current_mode_state().selected_status_filters,
            (std::set<std::string>{"Delivered", "Unassigned"}));
  runtime.toggle_status_filter("Delivered");
  // Toggling removes a present filter and adds an absent one. The comparison is case-sensitive, so
  // "delivered" is added beside the removed "Delivered".
  runtime.toggle_status_filter("delivered");
  EXPECT_EQ(runtime.current_mode_state().selected_status_filters,
            (std::set<std::string>{"Unassigned", "delivered"}));
  EXPECT_EQ(runtime.discovery.mode_state(DiscoveryMode::ByShipDate), ModeState{});
}

// Every way of switching tabs keeps the recorded Esc press, so a double press across the
// switch still resets.
TEST(DashboardRuntime, ModeSwitchesKeepTheEscRecord) {
  using Instant = DiscoveryState::Instant;
  // Each case starts on ByShipDate at index 1 and moves to ByRecipient, ByStatusUpdated or
  // ByProductShipped. It then presses again 200 ms after the first press.
  const Instant pressed = Instant{} + std::chrono::seconds(1000);
  struct Case {
    const char* what;
    std::function<void(DashboardRuntime&)> switch_mode;
  };
  const Case cases[] = {
      {"switch_mode_down", [](DashboardRuntime& runtime) { runtime.switch_mode_down(); }},
      {"switch_mode_up", [](DashboardRuntime& runtime) { runtime.switch_mode_up(); }},
      {"set_mode_by_index", [](DashboardRuntime& runtime) { runtime.set_mode_by_index(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DashboardRuntime runtime;
    runtime.set_mode_by_index(1);
    EXPECT_EQ(runtime.discovery.handle_esc_at(pressed), EscAction::ClearFiltersAndScrollTop);
    c.switch_mode(runtime);
    EXPECT_EQ(runtime.discovery.last_esc_at, pressed);
    EXPECT_EQ(runtime.discovery.handle_esc_at(pressed + std::chrono::milliseconds(200)),
              EscAction::ResetToDefault);
    // The reset goes to the first tab even when the switch had already landed there.
    EXPECT_EQ(runtime.mode(), DiscoveryMode::ByStatusUpdated);
  }
}

TEST(DashboardRuntime, EscAnswersAndTheirToasts) {
  DashboardRuntime runtime;
  // At defaults no inner layer is open, so the first press is a mode-home clear.
  EXPECT_EQ(runtime.handle_esc(), EscAction::ClearFiltersAndScrollTop);

  runtime.handle_search("test");
  // The search typed through handle_search makes ClearSearch the next layer once search is no
  // longer focused.
  EXPECT_EQ(runtime.handle_esc_layered(true), EscAction::DefocusSearch);
  EXPECT_EQ(runtime.current_mode_state().search_text, "test");
  EXPECT_EQ(runtime.handle_esc_layered(false), EscAction::ClearSearch);
  EXPECT_EQ(runtime.current_mode_state().search_text, "");

  // DefocusSearch has an empty toast, while each other answer has its own message.
  const std::pair<EscAction, std::string_view> toasts[] = {
      {EscAction::DefocusSearch, ""},
      {EscAction::ClearSearch, "Search cleared"},
      {EscAction::ReturnToOptionGrid, "Back to grid"},
      {EscAction::ClearFiltersAndScrollTop, "Filters cleared"},
      {EscAction::ResetToDefault, "Back to Status Updated"},
  };
  for (const auto& [action, toast] : toasts) EXPECT_EQ(toast_message_for(action), toast);
}

}  // namespace
}  // namespace app::dashboard
