// Test helper: JSON texts that a test writes or records, read with the strict reader.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "common/json.h"

namespace test_support {

// The value of `text`. A text the strict reader refuses fails the calling test and gives
// null, so that one bad case of a table fails alone instead of ending the run.
inline common::Json parsed_json(std::string_view text) {
  auto value = common::parse_json_strict(text);
  if (!value) {
    ADD_FAILURE() << "not JSON (" << value.error() << "): " << text;
    return common::Json();
  }
  return std::move(*value);
}

}  // namespace test_support
