// Test helper: the smallest complete configuration record, shared by the tests of the
// configuration and of its pre-check.
#pragma once

#include "app/config.h"

namespace test_support {

// The two required fields and a secret reference; no optional field.
inline app::AppConfig minimal_config() {
  return app::AppConfig{"my-store", "wincred:shopify/token", "PVT_kwDOBH1234", {}, {}, {}};
}

}  // namespace test_support
