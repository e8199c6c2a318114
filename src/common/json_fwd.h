// The names of the core's JSON value types without their definitions, for headers that only
// declare functions taking or returning JSON values. Code that builds, reads or writes a value
// includes common/json.h, which defines them.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace common {

using Json = nlohmann::json;
// A JSON value whose objects keep their members in the order they were inserted.
using OrderedJson = nlohmann::ordered_json;

}  // namespace common
