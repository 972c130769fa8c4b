// The twenty preferences of the settings dialog, kept as text rows of the
// catalog's settings table under snake_case keys: flags "on"/"off", numbers as
// decimal text, lists joined with ",". The record is never cached: readers go
// to the rows every time, and a write replaces all twenty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/ui_settings.hpp"

namespace qv::host::catalog {

// Whether a text is the key of one of the host's statistics. The statistics
// module supplies the real lookup; no_stat_keys knows none, so stored stat
// columns read as none and a non-empty statColumns is refused.
using StatKeyLookup = std::function<bool(std::string_view key)>;
bool no_stat_keys(std::string_view key);

// Reads the twenty rows; a missing or unusable row gives the field's default.
// A theme row outside the value set is replaced by the fallback ("system"
// when the catalog holds a snapshot, else "dark"), which is written back
// before anything else is read: the connection must be writable.
Result<UiSettings> ui_settings(qv::sqlite::Connection& db,
                               const StatKeyLookup& stat_known = no_stat_keys);

// Checks every field, stopping at the first refusal (INVALID_SETTING, nothing
// written), then writes the twenty rows one statement at a time.
Result<void> set_ui_settings(qv::sqlite::Connection& db, const UiSettings& settings,
                             const StatKeyLookup& stat_known = no_stat_keys);

// Not blank once trimmed, at most 60 code points, no control character.
bool valid_currency(std::string_view text);

// snapshotsKept of the UI settings; 5 when they cannot be read. Never fails.
uint32_t snapshots_kept(qv::sqlite::Connection& db);

}  // namespace qv::host::catalog
