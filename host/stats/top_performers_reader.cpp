/*
 * Reads the filter from JSON through a table that ties each key to a member and its reader.
 */
#include "host/stats/top_performers_reader.hpp"

namespace qv::host::stats {

records::Read<ListPool> read_list_pool(const records::Json& value) {
  return records::read_enum<ListPool>(value, LIST_POOL_NAMES);
}

// key, top and group required; the percentage's range is checked where the
// condition is built.
records::Read<TopPerformers> read_top_performers(const records::Json& value) {
  using records::field;
  using T = TopPerformers;
  // An explicit null also means every league; anything else must be a known name.
  const auto pool = [](const records::Json& v) -> records::Read<ListPool> {
    if (v.is_null()) return ListPool::all;
    return read_list_pool(v);
  };
  // Built on the first call and reused, so it must not depend on `value`.
  static const records::RecordSpec<T> spec{
      "TopPerformers",
      {
          field("key", &T::key, records::read_text),
          field("top", &T::top, records::read_u32),
          field("group", &T::group, records::read_text),
          field("pool", &T::pool, pool, records::Presence::trailing),
      },
      true};
  return records::read_record(value, spec);
}

}  // namespace qv::host::stats
