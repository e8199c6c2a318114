// What one operator action costs in a store of 10,000 cards (three product names, two notes
// and one unit each): the note worker's read of its card, and taking a unit off its card.
// Each is set beside raw SQLite on the same schema and data in the same run: the keyed read
// of one card row, and the same keyed statements the action runs.
//
// Goal: each action within 2x of the raw keyed read of one card row, whatever the number of
// cards (neither reads every card).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/assignment.h"
#include "app/service_client.h"
#include "raw_store.h"
#include "service/db/sqlite.h"

namespace {

using bench_support::fail;
using service::db::CardRow;
using service::db::NoteEntry;
using service::db::SerialInstanceRow;

constexpr int kCards = 10000;
constexpr const char* kAssignedAt = "2026-04-01T00:00:00Z";

std::string numbered(const char* prefix, int index) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, index);
  return text;
}

std::string card_id(int index) { return numbered("card-", index); }
std::string serial_id(int index) { return numbered("SN-", index); }

CardRow make_card(int index) {
  CardRow card;
  card.card_id = card_id(index);
  card.recipient_name = "Recipient " + std::to_string(index);
  card.shopify_order_id = std::to_string(100000 + index);
  card.shipment_status = "Delivered";
  card.last_updated_at = 1775556000 + index;
  card.product_names = {"Lens Kit", "Frame", "Carry Case"};
  card.product_refs_json = app::product_refs_to_json(
      {{"p1", serial_id(index)}, {"p2", std::nullopt}, {"p1", numbered("SN-X", index)}});
  card.notes = {{"2026-03-01", "Shipped with tracking"}, {"2026-03-05", "Delivered to front desk"}};
  return card;
}

SerialInstanceRow make_unit(int index) {
  return {serial_id(index), "p1", "Assigned", card_id(index), kAssignedAt, std::nullopt};
}

const std::shared_ptr<service::db::SqliteStore>& store() {
  static const std::shared_ptr<service::db::SqliteStore> opened = [] {
    auto store = service::db::SqliteStore::open_in_memory();
    if (!store) fail(store.error().to_debug());
    if (auto done = (*store)->upsert_product({"p1", "Widget", {}, {}, {}}); !done) {
      fail(done.error().to_debug());
    }
    for (int i = 0; i < kCards; ++i) {
      if (auto done = (*store)->upsert_card(make_card(i)); !done) fail(done.error().to_debug());
      if (auto done = (*store)->upsert_serial_instance(make_unit(i)); !done) {
        fail(done.error().to_debug());
      }
    }
    return *store;
  }();
  return opened;
}

bench_support::RawStore& raw() {
  static bench_support::RawStore instance;
  [[maybe_unused]] static const bool filled = [] {
    instance.exec("BEGIN");
    instance.upsert_product("p1");
    for (int i = 0; i < kCards; ++i) {
      const CardRow card = make_card(i);
      instance.upsert_card(card);
      for (const NoteEntry& note : card.notes) instance.insert_note(card.card_id, note);
      instance.upsert_unit(make_unit(i));
    }
    instance.exec("COMMIT");
    return true;
  }();
  return instance;
}

// Cards are visited in a stride, so that no two reads in a row hit neighbouring rows.
int card_at(std::int64_t step) { return static_cast<int>((step * 7919) % kCards); }

// Reads the cards in stride order with `read(card id)`, which answers whether it found one.
template <class Read>
void read_cards(benchmark::State& state, Read&& read) {
  std::int64_t step = 0;
  for (auto _ : state) {
    if (!read(card_id(card_at(step++)))) fail("no card");
  }
}

void BM_RawKeyedCardRowRead(benchmark::State& state) {
  read_cards(state, [&db = raw()](const std::string& id) {
    auto card = db.card_row(id);
    benchmark::DoNotOptimize(card);
    return card.has_value();
  });
}
BENCHMARK(BM_RawKeyedCardRowRead)->Unit(benchmark::kMicrosecond);

void BM_RawKeyedCardRead(benchmark::State& state) {
  read_cards(state, [&db = raw()](const std::string& id) {
    auto card = db.card(id);
    benchmark::DoNotOptimize(card);
    return card.has_value();
  });
}
BENCHMARK(BM_RawKeyedCardRead)->Unit(benchmark::kMicrosecond);

// The note worker's read of the card it posts for.
void BM_StoreGetCard(benchmark::State& state) {
  read_cards(state, [&db = *store()](const std::string& id) {
    auto card = db.get_card(id);
    benchmark::DoNotOptimize(card);
    return card && *card;
  });
}
BENCHMARK(BM_StoreGetCard)->Unit(benchmark::kMicrosecond);

// Taking a unit off its card, then putting it back on (the unit's write alone; the card's
// references are not put back, which leaves the removal's work the same).
void BM_StoreRemoveUnitFromCard(benchmark::State& state) {
  const std::shared_ptr<service::db::SqliteStore>& db = store();
  std::int64_t step = 0;
  for (auto _ : state) {
    const int index = card_at(step++);
    if (auto done = app::dashboard::remove_unit_from_card(*db, serial_id(index)); !done) {
      fail(done.error());
    }
    if (auto done = db->update_serial_state(serial_id(index), "Assigned", card_id(index),
                                            std::string(kAssignedAt));
        !done) {
      fail(done.error().to_debug());
    }
  }
}
BENCHMARK(BM_StoreRemoveUnitFromCard)->Unit(benchmark::kMicrosecond);

void BM_RawRemoveUnitFromCard(benchmark::State& state) {
  bench_support::RawStore& db = raw();
  std::int64_t step = 0;
  for (auto _ : state) {
    const int index = card_at(step++);
    const std::string serial = serial_id(index);
    db.remove_unit(serial, [&](std::string_view refs) {
      return app::dashboard::product_refs_without_unit(refs, serial);
    });
    db.update_unit(serial, "Assigned", card_id(index), std::string(kAssignedAt));
  }
}
BENCHMARK(BM_RawRemoveUnitFromCard)->Unit(benchmark::kMicrosecond);

}  // namespace
