// Dashboard operations over 10,000 generated cards: each must fit in one frame (16 ms), and
// the recipient sort must stay close to a plain stable sort on precomputed keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/dashboard/projection.h"
#include "app/dashboard/sorting.h"
#include "app/dashboard/tiles.h"
#include "common/text.h"
#include "test_support/roaming_folder.h"

namespace app::dashboard {
namespace {

using namespace std::chrono_literals;

// Number of generated cards shared by every benchmark here; BM_ProjectSnapshots reserves exactly
// this many slots in each iteration.
constexpr std::size_t kCards = 10'000;
// Fixed reference time passed to every project_snapshot call and used to age last_updated_at, so
// results do not depend on the moment the benchmark runs.
const std::chrono::system_clock::time_point kNow{std::chrono::sys_days{2026y / 3 / 15} + 9h};

// Mixes lower-case initials and accented or non-Latin letters, so sorting and searching by name
// meet more than plain ASCII.
const char* const kFirstNames[] = {
    "Alice", "bob",    "Charlie", "Émile", "Zoë",      "Łukasz", "Søren",  "José",
    "Ångel", "Ólafur", "Иван",    "Ægir",  "François", "Mia",    "noah",   "Olivia",
    "Liam",  "Sophia", "Mateo",   "İlkay", "Ørjan",    "Chloé",  "Dmitri", "Yūki",
};
// With 24 first names and 16 last names there are at most 384 distinct recipient names over 10,000
// cards, so many cards tie on name.
const char* const kLastNames[] = {
    "Johnson", "Müller", "García",   "Nguyen", "O'Brien", "Smith",     "Kowalski", "Dubois",
    "Rossi",   "Öztürk", "Svensson", "Tanaka", "Petrov",  "Fernández", "Brown",    "Łęcki",
};
// Thirty names; BM_ProductOptionGrid also turns them, by index, into the product rows prod-0 to
// prod-29.
const char* const kProducts[] = {
    "Wireless Earbuds", "Laptop Stand",  "Apple Watch",   "Vision Headset", "Café Mug",
    "Zebra Print",      "Mug Set",       "USB-C Hub",     "Smart Ring",     "Trail Camera",
    "Desk Lamp",        "Noise Blocker", "Fitness Band",  "Éclair Speaker", "Drone Mini",
    "Photo Printer",    "Game Pad",      "Kindle Sleeve", "Tablet Pen",     "Solar Charger",
    "Hiking Poles",     "Smart Scale",   "Baby Monitor",  "Dash Cam",       "Phone Gimbal",
    "Travel Router",    "E-Reader",      "Portable SSD",  "VR Controller",  "Sleep Mask",
};
const char* const kStatuses[] = {"Unfulfilled",       "In Transit", "Delivered",
                                 "Return In Transit", "Returned",   "Not Shipped"};
const char* const kNoteWords[] = {"called",   "shipped", "waiting",  "for",     "the",
                                  "return",   "label",   "customer", "prefers", "évening",
                                  "delivery", "über",    "carrier",  "résumé",  "tracking"};

// N - 1 is the inclusive upper bound of uniform_int_distribution, so every element, the last one
// included, can be chosen.
template <class T, std::size_t N>
const T& pick(std::mt19937& rng, const T (&items)[N]) {
  return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Day is capped at 28, so every month yields a real calendar date.
std::string day(std::mt19937& rng) {
  char text[16];
  std::snprintf(text, sizeof text, "2025-%02d-%02d", std::uniform_int_distribution(1, 12)(rng),
                std::uniform_int_distribution(1, 28)(rng));
  return text;
}

// Builds kCards snapshots from a fixed seed, so every run and every benchmark sees the same data;
// optional fields are left empty at fixed rates, e.g. rng() % 4 != 0 fills the Discord fields for
// about three cards in four.
std::vector<RecipientCardSnapshot> generate_snapshots() {
  std::mt19937 rng(42);
  std::vector<RecipientCardSnapshot> snapshots(kCards);
  int serial = 0;
  for (std::size_t i = 0; i < kCards; ++i) {
    RecipientCardSnapshot& s = snapshots[i];
    // Drawing 10,000 ids from 100,000 values gives about 10,000² / (2 × 100,000) = 500 colliding
    // pairs.
    s.recipient_id = "recipient-" + std::to_string(rng() % 100'000);  // duplicates exercise ties
    s.recipient_name = std::string(pick(rng, kFirstNames)) + " " + pick(rng, kLastNames);
    if (rng() % 4 != 0) {
      s.discord_username = "user" + std::to_string(i);
      s.discord_user_id = std::to_string(100'000'000 + i);
    }
    s.shopify_customer_id = std::to_string(700'000 + i);
    // About four cards in five get an order id, one in ten no status and one in six no status
    // date.
    if (rng() % 5 != 0) s.shopify_order_id = std::to_string(900'000 + i);
    s.email = "person" + std::to_string(i) + "@example.com";
    if (rng() % 10 != 0) s.shipment_status = pick(rng, kStatuses);
    if (rng() % 6 != 0) s.shipment_status_date = day(rng);
    // serial keeps counting across cards, so each generated serial is unique; at most 3 × 10,000 =
    // 30,000 fit the five digits of SN-%05d.
    const int products = std::uniform_int_distribution(1, 3)(rng);
    for (int p = 0; p < products; ++p) {
      s.product_names.push_back(pick(rng, kProducts));
      char id[16];
      std::snprintf(id, sizeof id, "SN-%05d", serial++);
      // Product ids come from 30 values, matching the rows built in BM_ProductOptionGrid; about
      // two refs in three carry a serial.
      s.product_refs.push_back({"prod-" + std::to_string(rng() % 30),
                                rng() % 3 != 0 ? std::optional<std::string>(id) : std::nullopt});
    }
    const int notes = std::uniform_int_distribution(0, 3)(rng);
    for (int n = 0; n < notes; ++n) {
      std::string content;
      const int words = std::uniform_int_distribution(3, 30)(rng);
      // Every word, the last one included, is followed by two spaces, so note texts carry doubled
      // and trailing whitespace.
      for (int w = 0; w < words; ++w) content += std::string(pick(rng, kNoteWords)) + "  ";
      s.notes.push_back({day(rng), content});
    }
    s.partial_data = rng() % 20 == 0;
    // About seven cards in eight get a timestamp up to 30 × 86,400 = 2,592,000 seconds before
    // kNow.
    if (rng() % 8 != 0) s.last_updated_at = kNow - std::chrono::seconds(rng() % (30 * 86'400));
    s.is_unassigned = rng() % 25 == 0;
  }
  return snapshots;
}

// Function-local static: generated once on first use and then shared read-only by all benchmarks.
const std::vector<RecipientCardSnapshot>& snapshots() {
  static const std::vector<RecipientCardSnapshot> all = generate_snapshots();
  return all;
}

// Projects every snapshot once, with the same store name and time as BM_ProjectSnapshots, for the
// benchmarks that start from finished cards.
const std::vector<DashboardCard>& cards() {
  static const std::vector<DashboardCard> all = [] {
    std::vector<DashboardCard> out;
    for (const auto& s : snapshots()) out.push_back(project_snapshot(s, "mystore", kNow));
    return out;
  }();
  return all;
}

void BM_ProjectSnapshots(benchmark::State& state) {
  // Declared before the loop, so the folder stays in place for every iteration.
  test_support::ScopedRoamingFolder roaming;  // real avatar lookups against an empty folder
  std::vector<DashboardCard> out;
  for (auto _ : state) {
    // Clearing and reserving are paused; the reserve keeps push_back from reallocating inside the
    // timed loop.
    state.PauseTiming();
    out.clear();  // freeing the previous list is not part of the projection
    out.reserve(kCards);
    state.ResumeTiming();
    for (const auto& s : snapshots()) out.push_back(project_snapshot(s, "mystore", kNow));
    // Passing the data pointer keeps the projected list observable, so the loop cannot be dropped.
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ProjectSnapshots)->Unit(benchmark::kMillisecond);

void BM_SortCards(benchmark::State& state) {
  // Range values 0 to 3 are cast straight to DiscoveryMode; the label shows that mode's name in
  // the results.
  const auto mode = static_cast<DiscoveryMode>(state.range(0));
  state.SetLabel(std::string(label(mode)));
  std::vector<DashboardCard> copy;
  for (auto _ : state) {
    state.PauseTiming();
    // Restored from the projected order while paused, so each sort starts from the same input
    // instead of the previous iteration's sorted output.
    copy = cards();
    state.ResumeTiming();
    sort_cards(copy, mode);
    benchmark::DoNotOptimize(copy.data());
  }
}
// DenseRange(0, 3) registers four runs, one for each value 0, 1, 2 and 3.
BENCHMARK(BM_SortCards)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Reference for the recipient sort: the same cards stably sorted by keys lower-cased
// beforehand (outside the timing), each key moving with its card.
void BM_StableSortPrecomputedKeys(benchmark::State& state) {
  // Keys are lowered once here, before the loop, so only comparisons are timed.
  std::vector<std::pair<std::string, DashboardCard>> keyed;
  for (const auto& card : cards())
    keyed.emplace_back(common::to_lower_full(card.recipient_name), card);
  auto copy = keyed;
  for (auto _ : state) {
    state.PauseTiming();
    copy = keyed;
    state.ResumeTiming();
    // Ties on the lowered name fall back to recipient_id; pairs equal on both keep their input
    // order because the sort is stable.
    std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.second.recipient_id < b.second.recipient_id;
    });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StableSortPrecomputedKeys)->Unit(benchmark::kMillisecond);

void BM_FilterBySearch(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(filter_by_search(cards(), "ali").size());
}
BENCHMARK(BM_FilterBySearch)->Unit(benchmark::kMillisecond);

void BM_FilterBySearchNonAscii(benchmark::State& state) {
  // The query differs in case from the generated first names that contain the same letters, so
  // matches depend on how filter_by_search treats case beyond ASCII.
  for (auto _ : state) benchmark::DoNotOptimize(filter_by_search(cards(), "ÉMI").size());
}
BENCHMARK(BM_FilterBySearchNonAscii)->Unit(benchmark::kMillisecond);

void BM_FilterByStatus(benchmark::State& state) {
  // Of these three, only "Delivered" and "In Transit" are among the generated shipment statuses.
  const std::set<std::string> selected = {"Delivered", "In Transit", "Unassigned"};
  for (auto _ : state) benchmark::DoNotOptimize(filter_by_status(cards(), selected).size());
}
BENCHMARK(BM_FilterByStatus)->Unit(benchmark::kMillisecond);

void BM_ProductTiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(extract_product_tiles(cards()).size());
}
BENCHMARK(BM_ProductTiles)->Unit(benchmark::kMillisecond);

void BM_RecipientTiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(extract_recipient_tiles(cards()).size());
}
BENCHMARK(BM_RecipientTiles)->Unit(benchmark::kMillisecond);

void BM_ProductOptionGrid(benchmark::State& state) {
  std::vector<service::db::ProductRow> products;
  // Rows are built once outside the loop; their ids prod-0 to prod-29 cover every product ref id a
  // generated card can hold.
  for (std::size_t i = 0; i < std::size(kProducts); ++i) {
    products.push_back(
        {"prod-" + std::to_string(i), kProducts[i], std::nullopt, std::nullopt, std::nullopt});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(build_product_option_grid(products, cards()).size());
  }
}
BENCHMARK(BM_ProductOptionGrid)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace app::dashboard
