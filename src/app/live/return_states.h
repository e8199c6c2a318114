// Return-state tracking: follows the Shopify returns of the cycle's orders and moves each
// unit on the orders' cards one step along the return path, "Delivered" -> "Return
// Initiated" -> "Return In Transit" -> "Returned", writing each step to the store and
// queueing it for write-back to the unit's GitHub issue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/service_client.h"
#include "integrations/shopify/graphql_client.h"
#include "service/db/sqlite.h"

namespace app {

// The state a unit in `current_state` moves to, or none:
//   "Delivered"         -> "Return Initiated"   when the order has an active return;
//   "Return Initiated"  -> "Return In Transit"  when the tracking is in transit or delivered;
//   "Return In Transit" -> "Returned"           when the tracking is delivered.
// States are compared exactly; every other state, or an unmet condition, gives none. The
// flag matters only for "Delivered", the tracking only for the two later states, and a
// state never skips a step. Pure and thread-safe.
std::optional<std::string> next_return_state(
    std::string_view current_state, bool has_active_return,
    const std::optional<integrations::shopify::TrackingStatus>& tracking);

// For each card in order, the units of its product references (looked up by serial id) that
// stand in "Delivered", "Return Initiated" or "Return In Transit" are moved by at most one
// step, by the returns of the card's order and their reverse deliveries' tracking:
//   - a card without an order id, or without such a unit, costs no query;
//   - otherwise one returns query per card; a "Return Initiated" unit costs one tracking
//     query (the order's first active return), a "Return In Transit" unit up to one per
//     return, tried in order until one answers;
//   - a step rewrites every unit row of the serial id with the new state, keeping the
//     assigned card and assignment time, then queues the unit's write-back
//     (`dashboard::queue_unit_state_edit`). It is a compare-and-set: when the unit no longer
//     has the state, card and assignment time read before the queries (the operator moved it
//     meanwhile), nothing is written or queued and "[sync_return_states] <serial id> changed
//     while its returns were read; step not written" is logged;
//   - a unit takes at most one step per call, also when several cards carry it.
// Returns nothing: a failed returns query skips the card and a failed tracking query of a
// "Return Initiated" unit leaves it (both logged with the "[sync_return_states] " prefix), a
// failed tracking query of a "Return In Transit" unit passes silently to the next return,
// and a failed state write is logged and queues nothing. Blocking; runs on the caller's
// thread and holds no lock of its own between store operations. `graphql` and `store` are
// only used during the call.
void sync_return_states(const integrations::shopify::ShopifyGraphqlClient& graphql,
                        service::db::SqliteStore& store,
                        const std::vector<RecipientCardSnapshot>& cards);

}  // namespace app
