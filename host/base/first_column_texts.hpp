// The host's one row step for the queries whose answer is a list of texts
// (uids, labels, paths, leagues): column 0 of every row, strictly as text.
#pragma once

#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host {

// Steps `rows` (prepared and bound) to its end and gives column 0 of each row
// in row order. A failing step, or a column 0 value that is NULL or not text,
// ends it with that database error and no list.
Result<std::vector<std::string>> first_column_texts(qv::sqlite::Statement& rows);

}  // namespace qv::host
