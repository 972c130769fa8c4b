/*
 * Runs the compiled filter as one statement over the players table and collects uid, name and
 * price. The filter's text goes into the SQL while its values are bound, and an exception becomes
 * the error result.
 */
#include "host/query/vfm_sample.hpp"

#include <fmt/format.h>

#include "host/base/required_columns.hpp"
#include "host/stats/vfm.hpp"

namespace qv::host::query {

Result<std::vector<SampleRow>> vfm_sample(qv::sqlite::Connection& db, const Compiled& compiled,
                                          std::string_view basis) {
  return capture([&] {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT uid, name, {} FROM players WHERE {} ORDER BY ca DESC, uid",
                               vfm::price_sql(basis == "value"), compiled.where_sql));
    // Numbering starts at 1 with the filter's first value, so the price expression ahead of it
    // must hold no placeholder of its own.
    int at = 0;
    for (const SqlValue& value : compiled.params)
      std::visit(
          [&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
              stmt.bind_null(++at);
            else
              stmt.bind(++at, v);
          },
          value);
    std::vector<SampleRow> rows;
    while (stmt.step())
      rows.push_back({std::string(required_text(stmt, 0)), optional_text(stmt, 1),
                      stmt.column_int_or_null(2)});
    return rows;
  });
}

}  // namespace qv::host::query
