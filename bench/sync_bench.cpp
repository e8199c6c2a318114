// One sync cycle over N recipients with one order each, against an in-memory store that
// already holds every card and recipient from an earlier cycle (the steady state of a
// dashboard that refreshes), with scripted sources and no issues or GraphQL client.
//
// Goals: the cycle grows linearly (N = 10,000 takes at most 12x N = 1,000), and the store
// work of the 10,000-card cycle (its read of every card, then for each card the keyed read,
// the merge and the write of one store operation, notes left alone as the cycle leaves
// them, and the recipient upserts) stays within 3x of the same statements run on raw SQLite
// in one transaction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/live/sync_cycle.h"
#include "common/json.h"
#include "common/log.h"
#include "raw_store.h"
#include "test_support/recording_transport.h"
#include "test_support/scripted_project_source.h"

namespace {

using bench_support::fail;
using service::db::CardRow;
using service::db::RecipientRow;

std::string numbered(const char* prefix, int index) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%06d", prefix, index);
  return text;
}

std::vector<integrations::ProjectRow> project_rows(int n) {
  std::vector<integrations::ProjectRow> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    rows.push_back(
        {numbered("PVTI_", i),
         {{"github_profile_url", "https://github.com/" + numbered("user", i)},
          {"Shopify Profile URL",
           "https://admin.shopify.com/store/mystore/customers/" + std::to_string(1000000 + i)},
          {"discord_username", numbered("discord", i)},
          {"discord_user_id", std::to_string(900000000 + i)},
          {"Purpose", "Field trial"},
          {"Purpose_color", "BLUE"},
          {"product_names", "Lens Kit, Frame"},
          {"product_shopify_urls", "https://shop.example/lens,https://shop.example/frame"}}});
  }
  return rows;
}

std::string orders_body(int n) {
  common::Json orders = common::Json::array();
  for (int i = 0; i < n; ++i) {
    orders.push_back({{"id", 5000000 + i},
                      {"customer",
                       {{"id", 1000000 + i},
                        {"first_name", "First"},
                        {"last_name", numbered("Last", i)},
                        {"email", numbered("user", i) + "@example.com"}}},
                      {"tags", "cor-vane"},
                      {"fulfillment_status", "fulfilled"}});
  }
  return common::to_compact_json(common::Json{{"orders", orders}});
}

// The store, sources and configuration of one N, after a first cycle.
struct SyncFixture {
  explicit SyncFixture(int n) : body(orders_body(n)) {
    auto opened = service::db::SqliteStore::open_in_memory();
    if (!opened) fail(opened.error().to_debug());
    store = *opened;
    // Each card holds a unit, a product name and a note from before, for the merge to keep.
    for (int i = 0; i < n; ++i) {
      CardRow card;
      card.card_id = numbered("user", i);
      card.product_refs_json = R"([{"product_id":"p1","serial_id":")" + numbered("SN-", i) +
                               R"("},{"product_id":"p2","serial_id":null}])";
      card.product_names = {"Carry Case"};
      card.notes = {{"2026-03-01", "Shipped with tracking"}};
      if (auto done = store->upsert_card(card); !done) fail(done.error().to_debug());
    }
    source->answer(project_rows(n));
    config.shopify_store_slug = "mystore";
    config.github_project_node_id = "PVT_kwDOBH1234";
    cycle();
  }

  void cycle() {
    transport->answer(body);
    common::ScopedLogCapture quiet;
    auto outcome = app::run_sync_cycle(store, source.get(), &shopify, config, nullptr, nullptr);
    if (!outcome) fail(outcome.error());
    benchmark::DoNotOptimize(outcome);
  }

  std::string body;
  std::shared_ptr<service::db::SqliteStore> store;
  std::shared_ptr<test_support::ScriptedProjectSource> source =
      std::make_shared<test_support::ScriptedProjectSource>();
  std::shared_ptr<test_support::RecordingTransport> transport =
      std::make_shared<test_support::RecordingTransport>();
  integrations::shopify::ShopifyRestClient shopify{"mystore", "shpat_token", transport};
  app::AppConfig config;
};

SyncFixture& fixture(int n) {
  static std::map<int, std::unique_ptr<SyncFixture>> fixtures;
  std::unique_ptr<SyncFixture>& slot = fixtures[n];
  if (!slot) slot = std::make_unique<SyncFixture>(n);
  return *slot;
}

void BM_SyncCycle(benchmark::State& state) {
  SyncFixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) f.cycle();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SyncCycle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// What the 10,000-card cycle writes: its cards as merged and its recipients.
struct Writes {
  std::vector<CardRow> cards;
  std::vector<RecipientRow> recipients;
};

const Writes& cycle_writes() {
  static const Writes writes = [] {
    SyncFixture& f = fixture(10000);
    return Writes{f.store->list_cards().value(), f.store->list_recipients().value()};
  }();
  return writes;
}

void BM_SyncCycleStoreWork(benchmark::State& state) {
  const Writes& writes = cycle_writes();
  service::db::SqliteStore& store = *fixture(10000).store;
  for (auto _ : state) {
    auto before = store.list_cards();
    if (!before) fail(before.error().to_debug());
    benchmark::DoNotOptimize(before);
    for (const CardRow& card : writes.cards) {
      auto done = store.merge_card(card, [](CardRow& row, const CardRow& stored) {
        benchmark::DoNotOptimize(app::merge_with_stored_row(row, stored));
      });
      if (!done) fail(done.error().to_debug());
    }
    for (const RecipientRow& recipient : writes.recipients) {
      if (auto done = store.upsert_recipient(recipient); !done) fail(done.error().to_debug());
    }
  }
}
BENCHMARK(BM_SyncCycleStoreWork)->Unit(benchmark::kMillisecond);

void BM_RawCycleStoreWork(benchmark::State& state) {
  const Writes& writes = cycle_writes();
  static bench_support::RawStore raw;
  [[maybe_unused]] static const bool filled = [&] {
    raw.exec("BEGIN");
    for (const CardRow& card : writes.cards) {
      raw.upsert_card(card);
      for (const service::db::NoteEntry& note : card.notes) raw.insert_note(card.card_id, note);
    }
    for (const RecipientRow& recipient : writes.recipients) raw.upsert_recipient(recipient);
    raw.exec("COMMIT");
    return true;
  }();
  for (auto _ : state) {
    raw.exec("BEGIN");
    auto before = raw.list_cards();
    benchmark::DoNotOptimize(before);
    for (const CardRow& card : writes.cards) {
      CardRow row = card;
      if (auto stored = raw.card(card.card_id)) {
        benchmark::DoNotOptimize(app::merge_with_stored_row(row, *stored));
      }
      raw.upsert_card(row, service::db::CardNotes::Keep);
    }
    for (const RecipientRow& recipient : writes.recipients) raw.upsert_recipient(recipient);
    raw.exec("COMMIT");
  }
}
BENCHMARK(BM_RawCycleStoreWork)->Unit(benchmark::kMillisecond);

}  // namespace
