// Title case for the attribute columns of CSV exports: a word's first
// character by its full Unicode upper-case mapping (one, two or three
// characters: ß becomes SS), and an attribute key as its column title.
#pragma once

#include <string>
#include <string_view>

namespace qv::host::query {

// `word` with its first character upper-cased, the rest unchanged; a word
// that does not begin with a valid UTF-8 character is returned as it is.
std::string capitalise_word(std::string_view word);

// The CSV title of an attribute key: split at every underscore, each
// non-empty piece capitalised, empty pieces kept empty, joined with one blank
// ("free_kick_taking" gives "Free Kick Taking").
std::string attribute_title(std::string_view key);

}  // namespace qv::host::query
