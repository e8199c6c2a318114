// The store against raw SQLite on the same schema and data: listing 10,000 cards (three
// product names and two notes each) and upserting one unchanged card among them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raw_store.h"
#include "service/db/sqlite.h"

namespace {

using service::db::CardRow;
using service::db::NoteEntry;

// The row count for both stores; each listing benchmark fails when it gets back any other count.
constexpr int kCards = 10000;

// Fully determined by `index`, so the store and the raw connection hold identical rows. The
// five-digit padding makes lexical id order match numeric order up to 99999, e.g. 42 gives
// "card-00042".
CardRow make_card(int index) {
  char id[32];
  std::snprintf(id, sizeof id, "card-%05d", index);
  CardRow card;
  card.card_id = id;
  card.recipient_name = "Recipient " + std::to_string(index);
  card.shopify_order_id = std::to_string(100000 + index);
  card.shopify_customer_id = std::to_string(500000 + index);
  card.email = "recipient" + std::to_string(index) + "@example.com";
  card.shipment_status = "Delivered";
  card.shipment_status_date = "2026-04-01";
  card.last_updated_at = 1775556000 + index;
  card.product_names = {"Lens Kit", "Frame", "Carry Case"};
  card.product_refs_json = R"([{"product_id":"p1","serial_id":null}])";
  card.notes = {{"2026-03-01", "Shipped with tracking"}, {"2026-03-05", "Delivered to front desk"}};
  return card;
}

using bench_support::fail;

// Built once, on the first call, by the static initializer; the static shared_ptr keeps the store
// open for every benchmark that follows. Open and upsert errors go to `fail` with their debug
// text.
service::db::SqliteStore& store() {
  static const std::shared_ptr<service::db::SqliteStore> opened = [] {
    auto store = service::db::SqliteStore::open_in_memory();
    if (!store) fail(store.error().to_debug());
    for (int i = 0; i < kCards; ++i) {
      if (auto done = (*store)->upsert_card(make_card(i)); !done) fail(done.error().to_debug());
    }
    return *store;
  }();
  return *opened;
}

// Raw SQLite: the same schema, indexes, rows and statement texts on a connection of its own;
// an upsert runs inside the same savepoint as the store's.
bench_support::RawStore& raw() {
  static bench_support::RawStore instance;
  // This static runs the fill exactly once. BEGIN and COMMIT wrap all 10,000 rows in one
  // transaction, and each card's notes are inserted after its row.
  [[maybe_unused]] static const bool filled = [] {
    instance.exec("BEGIN");
    for (int i = 0; i < kCards; ++i) {
      const CardRow card = make_card(i);
      instance.upsert_card(card);
      for (const NoteEntry& note : card.notes) instance.insert_note(card.card_id, note);
    }
    instance.exec("COMMIT");
    return true;
  }();
  return instance;
}

void BM_StoreListCards(benchmark::State& state) {
  service::db::SqliteStore& s = store();
  for (auto _ : state) {
    auto cards = s.list_cards();
    // The size is checked on every iteration, so a short or failed listing is reported rather than
    // timed as a fast one.
    if (!cards || cards->size() != kCards) fail("list_cards");
    benchmark::DoNotOptimize(cards);
  }
}
BENCHMARK(BM_StoreListCards)->Unit(benchmark::kMillisecond);

void BM_RawListCards(benchmark::State& state) {
  bench_support::RawStore& r = raw();
  for (auto _ : state) {
    auto cards = r.list_cards();
    if (cards.size() != kCards) fail("raw list_cards");
    benchmark::DoNotOptimize(cards);
  }
}
BENCHMARK(BM_RawListCards)->Unit(benchmark::kMillisecond);

void BM_StoreUpsertUnchangedCard(benchmark::State& state) {
  service::db::SqliteStore& s = store();
  // Index 5000, "card-05000", is already stored with these exact values, so each iteration times
  // an upsert that changes nothing.
  const CardRow card = make_card(kCards / 2);
  for (auto _ : state) {
    if (auto done = s.upsert_card(card); !done) fail(done.error().to_debug());
  }
}
BENCHMARK(BM_StoreUpsertUnchangedCard)->Unit(benchmark::kMicrosecond);

void BM_RawUpsertUnchangedCard(benchmark::State& state) {
  bench_support::RawStore& r = raw();
  const CardRow card = make_card(kCards / 2);
  // Unlike the store upsert above, the raw upsert's outcome is not checked.
  for (auto _ : state) r.upsert_card(card);
}
BENCHMARK(BM_RawUpsertUnchangedCard)->Unit(benchmark::kMicrosecond);

}  // namespace
