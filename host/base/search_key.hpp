// Free text against stored names: the search key folds a text exactly as the
// importer folds the names it stores (name_key columns), so a typed name and
// its stored key compare equal whatever its accents, letter forms and case.
#pragma once

#include <string>
#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::query {

// The folded text; white space stays in place (callers trim first). Invalid
// UTF-8 is read with each bad sequence replaced, so this never fails.
std::string search_key(std::string_view text);

// The uids of the clubs whose name key, or failing that whose short name's
// search key, contains the trimmed text's key: a JSON array of texts in the
// table's row order, "[]" for none, for an empty key, or when the clubs cannot
// be read.
std::string clubs_matching(qv::sqlite::Connection& db, std::string_view text);

}  // namespace qv::host::query
