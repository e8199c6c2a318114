// The store's schema: the seven migrations, in version order, that build it from an empty
// database. Versions 1 to 6 are written with CR LF line ends and version 7 with LF; the texts
// are fixed once released, since the runner checks each applied text by its checksum.
#pragma once

#include <vector>

#include "service/db/migration_runner.h"

namespace service::db {

// "V001__initial_schema" to "V007__serial_state_rename", with their exact texts.
std::vector<Migration> store_migrations();

}  // namespace service::db
