// What the user-data commands read through the player search: a player's
// name and unique id in the active snapshot, and whether a saved search's
// filters read as the search's filter record.
#pragma once

#include "host/userdata/commands.hpp"

namespace qv::host::query {

userdata::PlayerLookups user_data_lookups();

}  // namespace qv::host::query
