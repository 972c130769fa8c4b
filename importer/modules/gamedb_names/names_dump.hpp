// The text of the names dump: one line with the sizes of the nation and
// competition lookups, where the competition records ended against their
// table's length, and two sample records (nation 765, competition 1) in the
// printable form of a keyed record: {'name': 'Spain', 'short': ...}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::importer::gamedb_names {

inline constexpr int64_t SAMPLE_NATION = 765;
inline constexpr int64_t SAMPLE_COMPETITION = 1;

// A text between single quotes (double quotes when it holds ' and no "),
// with \\, the quote, \t \n \r and \xNN for other control bytes escaped.
std::string quoted_text(std::string_view text);

// The line, ended by a newline, for the leading tables of a database (at
// least two). Raises what the table parsers raise.
std::string names_dump_line(const std::vector<std::string>& tables);

}  // namespace qv::importer::gamedb_names
