// Return-state tracking over 1,000 cards none of whose units is on the return path: the walk
// must cost no GraphQL request, only the unit reads. Measured against the same 1,000
// get_serial_instance reads alone; the "graphql_requests" counter is the number of requests
// the transport saw over the whole run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/live/return_states.h"
#include "service/db/sqlite.h"
#include "test_support/recording_transport.h"

namespace {

constexpr int kCards = 1000;

std::string serial(int i) { return "SN-" + std::to_string(i); }

// A store with one product and kCards units, alternately "Available" and "Assigned" to a
// card of their own, and one card snapshot per unit with an order id and the unit's serial.
struct Fixture {
  std::shared_ptr<service::db::SqliteStore> store;
  std::vector<app::RecipientCardSnapshot> cards;

  Fixture() {
    auto opened = service::db::SqliteStore::open_in_memory();
    if (!opened) return;
    store = *opened;
    bool ok = static_cast<bool>(store->upsert_product({"prod-1", "Widget", {}, {}, 1}));
    for (int i = 0; i < kCards; ++i) {
      const std::string card_id = "card-" + std::to_string(i);
      service::db::SerialInstanceRow unit{serial(i), "prod-1", "Available", {}, {}, i + 2};
      if (i % 2 == 1) {
        service::db::CardRow row;
        row.card_id = card_id;
        ok = ok && store->upsert_card(row);
        unit.state = "Assigned";
        unit.assigned_card_id = card_id;
      }
      ok = ok && store->upsert_serial_instance(unit);
      app::RecipientCardSnapshot card;
      card.recipient_id = card_id;
      card.shopify_order_id = std::to_string(100000 + i);
      card.product_refs.push_back(app::ProductRef{"prod-1", serial(i)});
      cards.push_back(std::move(card));
    }
    if (!ok) store.reset();
  }
};

const Fixture& fixture() {
  static const Fixture built;
  return built;
}

void BM_SyncReturnStatesNoUnitOnThePath(benchmark::State& state) {
  const Fixture& f = fixture();
  if (!f.store) {
    state.SkipWithError("store set-up failed");
    return;
  }
  auto transport = std::make_shared<test_support::RecordingTransport>();
  const integrations::shopify::ShopifyGraphqlClient graphql("my-store", "token", transport);
  for (auto _ : state) app::sync_return_states(graphql, *f.store, f.cards);
  state.counters["cards"] = kCards;
  state.counters["graphql_requests"] = static_cast<double>(transport->requests().size());
}
BENCHMARK(BM_SyncReturnStatesNoUnitOnThePath)->Unit(benchmark::kMicrosecond);

void BM_GetSerialInstanceReadsAlone(benchmark::State& state) {
  const Fixture& f = fixture();
  if (!f.store) {
    state.SkipWithError("store set-up failed");
    return;
  }
  for (auto _ : state) {
    for (const app::RecipientCardSnapshot& card : f.cards) {
      auto unit = f.store->get_serial_instance(*card.product_refs.front().serial_id);
      benchmark::DoNotOptimize(unit);
    }
  }
  state.counters["cards"] = kCards;
}
BENCHMARK(BM_GetSerialInstanceReadsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
