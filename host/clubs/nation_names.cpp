/*
 * Fills the nation map with one read loop over either of two queries, which must both give the id
 * first and the name second.
 */
#include "host/clubs/nation_names.hpp"

#include "host/base/has_table.hpp"
#include "host/clubs/derived_tables.hpp"

namespace qv::host::clubs {

Result<NationNames> nation_names(qv::sqlite::Connection& db) {
  const bool derived = has_table(db, "nation_names");
  return capture([&] {
    qv::sqlite::Statement read = derived ? db.prepare("SELECT nation_id, nation FROM nation_names")
                                         : db.prepare(NATION_NAMES_QUERY);
    NationNames names;
    while (read.step()) {
      const std::optional<int64_t> id = read.column_int_or_null(0);
      const std::optional<std::string_view> name = read.column_text_or_null(1);
      // Thrown inside capture, so the call returns a failure instead of a partly filled map.
      if (!id || !name) throw qv::sqlite::SqliteError("a nation row without its id or name");
      names.insert_or_assign(*id, std::string(*name));
    }
    return names;
  });
}

}  // namespace qv::host::clubs
