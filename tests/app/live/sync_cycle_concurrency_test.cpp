// A sync cycle over thousands of stored cards while another thread does what the operator
// does on the dashboard: take units off cards and put them on other cards. Real threads, so
// that the sanitizer builds see every store access the two make at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dashboard/assignment.h"
#include "app/live/sync_cycle.h"
#include "app/live/sync_fixtures.h"
#include "app/service_client.h"
#include "common/json.h"
#include "common/log.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using service::db::CardRow;

constexpr int kCards = 8000;

std::string numbered(const char* prefix, int index) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, index);
  return text;
}

std::string card_id(int index) { return numbered("user", index); }
std::string serial_id(int index) { return numbered("SN-", index); }

// A store where card i lists unit i, which is assigned to it.
std::shared_ptr<service::db::SqliteStore> store_with_cards() {
  auto store = test_support::open_store();
  EXPECT_TRUE(store->upsert_product({"p1", "Widget", std::nullopt, std::nullopt, std::nullopt}));
  for (int i = 0; i < kCards; ++i) {
    CardRow card = test_support::card(card_id(i));
    card.product_refs_json = product_refs_to_json({{"p1", serial_id(i)}});
    EXPECT_TRUE(store->upsert_card(card));
    EXPECT_TRUE(store->upsert_serial_instance(
        {serial_id(i), "p1", "Assigned", card_id(i), "2026-01-01T00:00:00Z", std::nullopt}));
  }
  return store;
}

// One recipient and one order per card.
test_support::SyncSources sources() {
  test_support::SyncSources sources;
  std::vector<integrations::ProjectRow> rows;
  std::vector<test_support::OrderJson> orders;
  for (int i = 0; i < kCards; ++i) {
    const auto customer = static_cast<std::uint64_t>(100000 + i);
    rows.push_back(test_support::project_row(
        numbered("PVTI_", i),
        {{"Title", card_id(i)},
         {"Shopify Profile URL", test_support::customer_url(std::to_string(customer))}}));
    orders.push_back({static_cast<std::uint64_t>(500000 + i), customer, "First", "Last",
                      std::nullopt, "fulfilled"});
  }
  sources.project->answer(std::move(rows));
  sources.transport->answer(test_support::orders_page(orders));
  return sources;
}

// Card ids whose references list a unit that is not assigned to that card.
std::vector<std::string> cards_listing_units_they_do_not_hold(service::db::SqliteStore& store) {
  std::vector<std::string> wrong;
  auto cards = store.list_cards();
  EXPECT_TRUE(cards) << cards.error().to_debug();
  for (const CardRow& card : cards.value_or(std::vector<CardRow>())) {
    for (const ProductRef& ref : product_refs_or_empty(card.product_refs_json)) {
      if (!ref.serial_id) continue;
      auto unit = store.get_serial_instance(*ref.serial_id);
      if (!unit || !*unit || (*unit)->assigned_card_id != card.card_id) {
        wrong.push_back(card.card_id + " lists " + *ref.serial_id);
      }
    }
  }
  return wrong;
}

TEST(SyncCycleConcurrency, UnitsMovedWhileACycleWritesItsCardsStayMoved) {
  constexpr int kRounds = 3;
  int moves_during_writes = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::shared_ptr<service::db::SqliteStore> store = store_with_cards();

    const test_support::SyncSources sources = app::sources();
    const AppConfig config = test_support::sync_config();
    common::ScopedLogCapture quiet;

    std::atomic<bool> cycle_done = false;
    std::atomic<int> moved_while_writing = 0;
    // Written by the cycle: its card rows gain an update time.
    const auto written = [&store](int index) {
      auto card = store->get_card(card_id(index));
      return card && *card && (*card)->last_updated_at.has_value();
    };
    std::thread operator_thread([&, store] {
      while (!cycle_done && !written(0)) std::this_thread::yield();
      // Moves units spread over the cards, each from its card to the next card.
      for (int step = 0; !cycle_done; ++step) {
        const int index = (round * 997 + step * 7919) % kCards;
        const bool writing = !written(kCards - 1);
        ASSERT_TRUE(dashboard::remove_unit_from_card(*store, serial_id(index)));
        const auto assigned = dashboard::try_assign_unit(
            *store, serial_id(index), card_id((index + 1) % kCards), "2026-03-15T00:00:00Z");
        ASSERT_EQ(assigned, dashboard::AssignResult{dashboard::AssignResult::Assigned{"Assigned"}});
        if (writing) ++moved_while_writing;
        // Paced like an operator far faster than any real one, leaving the cycle room to run.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    const auto outcome = run_sync_cycle(store, sources.project.get(), sources.shopify.get(), config,
                                        nullptr, nullptr);
    cycle_done = true;
    operator_thread.join();
    ASSERT_TRUE(outcome) << outcome.error();

    EXPECT_EQ(cards_listing_units_they_do_not_hold(*store), std::vector<std::string>());
    moves_during_writes += moved_while_writing;
  }
  // The runs above were a race only if the operator moved units while cards were written.
  EXPECT_GT(moves_during_writes, 0);
}

}  // namespace
}  // namespace app
