/*
 * Checks the serial search behind product lookup. unit_matches_search is a case-insensitive
 * substring test that also folds non-ASCII letters, and product_lookup combines it with a match on
 * the product name.
 */
#include "app/dashboard/lookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace app::dashboard {
namespace {

TEST(Lookup, UnitMatchesCaseInsensitiveSubstring) {
  struct Case {
    const char* serial;
    const char* query;
    bool matches;
  };
  const Case cases[] = {
      {"SN-NEW-001", "new", true},
      {"SN-NEW-001", "", true},
      {"SN-NEW-001", "zzz", false},
      {"SN-New-001", "NEW", true},
      {"SN-001", " 001", false},                           // the query is not trimmed
      {"\xC3\x89T\xC3\x89-1", "\xC3\xA9t\xC3\xA9", true},  // ÉTÉ-1 found by été
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unit_matches_search(c.serial, c.query), c.matches) << c.serial << " / " << c.query;
  }
}

TEST(Lookup, ProductLookup) {
  const std::vector<std::string> three = {"SN-001", "SN-002", "SN-003"};
  const std::vector<std::string> one = {"SN-001"};
  const std::vector<std::string> twice = {"SN-001", "SN-001"};
  struct Case {
    const std::vector<std::string>* units;
    const char* query;
    LookupResult expected;
  };
  // Each expected result reads as the count of matching units, whether the name matched, and
  // whether anything matched. Duplicate serials are counted twice. An empty query matches the name
  // but counts no unit, even though unit_matches_search accepts an empty query.
  const Case cases[] = {
      {&three, "001", {1, false, true}}, {&three, "SN", {3, false, true}},
      {&one, "", {0, true, true}},       {&one, "wid", {0, true, true}},
      {&one, "WID", {0, true, true}},    {&one, "001", {1, false, true}},
      {&one, "zzz", {0, false, false}},  {&twice, "001", {2, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(product_lookup("Widget", *c.units, c.query), c.expected) << c.query;
  }
}

}  // namespace
}  // namespace app::dashboard
