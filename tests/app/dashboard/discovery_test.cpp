/*
 * Exercises the dashboard's tab discovery state: the four modes in tab order with labels and
 * wrap-around stepping, one ModeState kept per mode, and the Esc handling. Esc either undoes one
 * inner layer or, at a mode's home, clears filters, and a second such press within 500 ms resets
 * to the first tab. Tests drive the `_at` forms with fixed instants built from kT so the window
 * can be checked to the millisecond, and check the clock-reading forms separately against
 * steady_clock. The recorded press in last_esc_at links successive calls: switching tabs leaves it
 * alone and a reset clears it.
 */
#include "app/dashboard/discovery.h"

#include <gtest/gtest.h>

namespace app::dashboard {
namespace {

using namespace std::chrono_literals;
using Instant = DiscoveryState::Instant;

// kT sits 1000 s past the clock's zero, leaving room for the negative offsets some cases add to
// it.
const Instant kT = Instant{} + 1000s;

TEST(DiscoveryMode, TabOrderIndexesAndLabels) {
  const std::string_view labels[] = {"Status Updated", "Ship Date", "Recipient", "Product Shipped"};
  // all is taken to list the four modes in tab order; the checks below pin its size and both ends.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], DiscoveryMode::ByStatusUpdated);
  EXPECT_EQ(all[3], DiscoveryMode::ByProductShipped);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(index(all[i]), i);
    EXPECT_EQ(label(all[i]), labels[i]);
    // next and prev wrap around: (i + 1) % 4 sends the last mode back to index 0, so
    // next(ByProductShipped) is ByStatusUpdated.
    EXPECT_EQ(next(all[i]), all[(i + 1) % 4]);
    EXPECT_EQ(prev(all[(i + 1) % 4]), all[i]);
  }
  EXPECT_EQ(prev(DiscoveryMode::ByStatusUpdated), DiscoveryMode::ByProductShipped);
  EXPECT_EQ(to_debug(DiscoveryMode::ByRecipient), "ByRecipient");
  EXPECT_EQ(to_debug(EscAction::ClearFiltersAndScrollTop), "ClearFiltersAndScrollTop");
  EXPECT_EQ(to_debug(ModeViewState::FilteredCards), "FilteredCards");
}

TEST(DiscoveryState, StartsAtDefaults) {
  const DiscoveryState state;
  EXPECT_EQ(state.mode, DiscoveryMode::ByStatusUpdated);
  EXPECT_EQ(state.last_esc_at, std::nullopt);
  // Each mode's slot starts as a default ModeState, whose fields the next lines pin.
  for (const ModeState& mode_state : state.mode_states) EXPECT_EQ(mode_state, ModeState{});
  EXPECT_EQ(ModeState{}.view_state, ModeViewState::CardGrid);
  EXPECT_TRUE(ModeState{}.search_text.empty());
  EXPECT_TRUE(ModeState{}.selected_status_filters.empty());
}

TEST(DiscoveryState, EachModeKeepsItsOwnState) {
  DiscoveryState state;
  state.set_mode(DiscoveryMode::ByRecipient);
  // Writes through current_mode_state_mut land in whichever mode set_mode chose last, so switching
  // back to ByRecipient finds "alice" untouched by the ByShipDate edit.
  state.current_mode_state_mut().search_text = "alice";
  state.current_mode_state_mut().selected_status_filters.insert("Delivered");
  state.set_mode(DiscoveryMode::ByShipDate);
  state.current_mode_state_mut().search_text = "bob";
  state.set_mode(DiscoveryMode::ByRecipient);

  EXPECT_EQ(state.current_mode_state().search_text, "alice");
  EXPECT_EQ(state.mode_state(DiscoveryMode::ByShipDate).search_text, "bob");
  EXPECT_TRUE(state.mode_state(DiscoveryMode::ByShipDate).selected_status_filters.empty());
  EXPECT_EQ(state.mode_state(DiscoveryMode::ByRecipient).selected_status_filters.size(), 1u);
  EXPECT_EQ(state.mode_state(DiscoveryMode::ByStatusUpdated).search_text, "");
  // mode_state_mut reaches a mode's slot without switching to it.
  state.mode_state_mut(DiscoveryMode::ByProductShipped).aux_flag = true;
  EXPECT_TRUE(state.mode_state(DiscoveryMode::ByProductShipped).aux_flag);
}

// Mode-home presses at the given offsets from kT, in `start` mode; the answers and the mode
// after the last press.
TEST(DiscoveryState, DoublePressWindow) {
  // Each case runs twice, once through handle_esc_at and once through handle_esc_layered_at with
  // search unfocused. With no search text and a card grid view, the layered form falls through to
  // the same mode-home answers.
  struct Case {
    const char* what;
    DiscoveryMode start;
    std::vector<std::chrono::milliseconds> presses;
    std::vector<EscAction> answers;
    DiscoveryMode end;
  };
  constexpr auto kClear = EscAction::ClearFiltersAndScrollTop;
  constexpr auto kReset = EscAction::ResetToDefault;
  // The window is inclusive: a second press 500 ms after the first resets, but one at 501 ms only
  // clears. A press that does not reset becomes the new record, so in the sliding case the press
  // at 1000 ms is 400 ms after the one at 600 ms and resets. A reset forgets the record, so a
  // third press right after it clears again. A clock reading 300 ms before the record still counts
  // as within the window.
  const Case cases[] = {
      {"single", DiscoveryMode::ByRecipient, {0ms}, {kClear}, DiscoveryMode::ByRecipient},
      {"within",
       DiscoveryMode::ByRecipient,
       {0ms, 200ms},
       {kClear, kReset},
       DiscoveryMode::ByStatusUpdated},
      {"exactly 500 ms",
       DiscoveryMode::ByShipDate,
       {0ms, 500ms},
       {kClear, kReset},
       DiscoveryMode::ByStatusUpdated},
      {"501 ms",
       DiscoveryMode::ByShipDate,
       {0ms, 501ms},
       {kClear, kClear},
       DiscoveryMode::ByShipDate},
      {"600 ms",
       DiscoveryMode::ByShipDate,
       {0ms, 600ms},
       {kClear, kClear},
       DiscoveryMode::ByShipDate},
      {"fresh window after reset",
       DiscoveryMode::ByRecipient,
       {0ms, 100ms, 200ms},
       {kClear, kReset, kClear},
       DiscoveryMode::ByStatusUpdated},
      {"sliding window",
       DiscoveryMode::ByRecipient,
       {0ms, 600ms, 1000ms},
       {kClear, kClear, kReset},
       DiscoveryMode::ByStatusUpdated},
      {"clock before the record",
       DiscoveryMode::ByRecipient,
       {0ms, -300ms},
       {kClear, kReset},
       DiscoveryMode::ByStatusUpdated},
  };
  for (const Case& c : cases) {
    for (bool layered : {false, true}) {
      DiscoveryState state;
      state.set_mode(c.start);
      // One filter is planted so the final check can show that neither answer empties it.
      state.current_mode_state_mut().selected_status_filters.insert("Delivered");
      std::vector<EscAction> answers;
      for (auto offset : c.presses) {
        answers.push_back(layered ? state.handle_esc_layered_at(false, kT + offset)
                                  : state.handle_esc_at(kT + offset));
      }
      EXPECT_EQ(answers, c.answers) << c.what << (layered ? " (layered)" : "");
      EXPECT_EQ(state.mode, c.end) << c.what;
      // Filters are the caller's to clear; the state keeps them.
      EXPECT_EQ(state.mode_state(c.start).selected_status_filters.size(), 1u) << c.what;
    }
  }
}

// Switching tabs changes only the mode: the recorded press stays, so a second mode-home
// press within the window resets even when the tab changed in between.
TEST(DiscoveryState, DoublePressAcrossTabSwitchesStillResets) {
  struct Case {
    const char* what;
    std::vector<DiscoveryMode> switches;  // between the two presses, in order
  };
  const Case cases[] = {
      {"to the next tab", {DiscoveryMode::ByRecipient}},
      {"to the same tab", {DiscoveryMode::ByShipDate}},
      {"to the first tab", {DiscoveryMode::ByStatusUpdated}},
      {"through several tabs",
       {DiscoveryMode::ByProductShipped, DiscoveryMode::ByStatusUpdated,
        DiscoveryMode::ByRecipient}},
  };
  for (const Case& c : cases) {
    for (bool layered : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (layered ? " (layered)" : ""));
      DiscoveryState state;
      state.set_mode(DiscoveryMode::ByShipDate);
      // press picks the plain or the layered handler, telling the layered one that search is
      // unfocused.
      auto press = [&](Instant now) {
        return layered ? state.handle_esc_layered_at(false, now) : state.handle_esc_at(now);
      };
      EXPECT_EQ(press(kT), EscAction::ClearFiltersAndScrollTop);
      for (DiscoveryMode mode : c.switches) {
        state.set_mode(mode);
        // set_mode leaves the recorded press in place, even when it switches to the tab already
        // shown.
        EXPECT_EQ(state.last_esc_at, kT);
      }
      EXPECT_EQ(press(kT + 200ms), EscAction::ResetToDefault);
      EXPECT_EQ(state.mode, DiscoveryMode::ByStatusUpdated);
      // The reset lands on the first tab and clears the record, whatever tabs were visited in
      // between.
      EXPECT_EQ(state.last_esc_at, std::nullopt);
    }
  }
}

TEST(DiscoveryState, ResetForgetsTheRecordedPress) {
  DiscoveryState state;
  // The first press records its instant; the second, 100 ms later, resets and forgets it.
  state.handle_esc_at(kT);
  EXPECT_EQ(state.last_esc_at, kT);
  state.handle_esc_at(kT + 100ms);
  EXPECT_EQ(state.last_esc_at, std::nullopt);
}

TEST(DiscoveryState, LayeredEscUndoesInnermostFirst) {
  DiscoveryState state;
  state.set_mode(DiscoveryMode::ByRecipient);
  // current stays valid through the calls below because the mode does not change until the final
  // reset. Holding it lets the test watch what each layer undoes.
  ModeState& current = state.current_mode_state_mut();
  current.search_text = "test";
  current.view_state = ModeViewState::FilteredCards;
  current.selected_tile = "Alice";

  // A focused search is the outermost layer: the answer is DefocusSearch, and the text stays.
  EXPECT_EQ(state.handle_esc_layered_at(true, kT), EscAction::DefocusSearch);
  EXPECT_EQ(current.search_text, "test");
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 10ms), EscAction::ClearSearch);
  EXPECT_EQ(current.search_text, "");
  EXPECT_EQ(current.view_state, ModeViewState::FilteredCards);  // the view and tile stay
  EXPECT_EQ(current.selected_tile, "Alice");
  // With the search empty, a filtered view is the next layer: Esc returns to the option grid and
  // drops the selected tile.
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 20ms), EscAction::ReturnToOptionGrid);
  EXPECT_EQ(current.view_state, ModeViewState::OptionGrid);
  EXPECT_EQ(current.selected_tile, std::nullopt);
  // Inner layers never touched the double-press record.
  EXPECT_EQ(state.last_esc_at, std::nullopt);
  EXPECT_EQ(state.mode, DiscoveryMode::ByRecipient);
  // Only once every layer is undone does Esc reach the mode-home answers, and the press 10 ms
  // later resets.
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 30ms), EscAction::ClearFiltersAndScrollTop);
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 40ms), EscAction::ResetToDefault);
  EXPECT_EQ(state.mode, DiscoveryMode::ByStatusUpdated);
}

TEST(DiscoveryState, InnerLayersBetweenModeHomePressesDoNotBreakTheWindow) {
  DiscoveryState state;
  state.set_mode(DiscoveryMode::ByShipDate);
  // The record set at kT survives the ClearSearch and DefocusSearch answers in between. The press
  // at 300 ms is therefore still within 500 ms of it and resets.
  EXPECT_EQ(state.handle_esc_layered_at(false, kT), EscAction::ClearFiltersAndScrollTop);
  state.current_mode_state_mut().search_text = "x";
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 100ms), EscAction::ClearSearch);
  // Focus alone decides this layer: DefocusSearch comes back even though the search text was
  // already cleared.
  EXPECT_EQ(state.handle_esc_layered_at(true, kT + 200ms), EscAction::DefocusSearch);
  EXPECT_EQ(state.handle_esc_layered_at(false, kT + 300ms), EscAction::ResetToDefault);
}

TEST(DiscoveryState, ClockReadingFormsUseTheMonotonicClock) {
  DiscoveryState state;
  // before and the later now() bracket the instant handle_esc records, showing that it reads
  // steady_clock.
  const Instant before = std::chrono::steady_clock::now();
  EXPECT_EQ(state.handle_esc(), EscAction::ClearFiltersAndScrollTop);
  ASSERT_TRUE(state.last_esc_at.has_value());
  EXPECT_GE(*state.last_esc_at, before);
  EXPECT_LE(*state.last_esc_at, std::chrono::steady_clock::now());
  state.current_mode_state_mut().search_text = "x";
  EXPECT_EQ(state.handle_esc_layered(false), EscAction::ClearSearch);
}

}  // namespace
}  // namespace app::dashboard
