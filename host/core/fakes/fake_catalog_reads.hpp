// Catalog reads for tests of the active-snapshot access: the active id and the
// snapshot rows are set by the test, each read may be made to fail, and the
// reads are counted. The connection handed in is not read.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/core/state.hpp"

namespace qv::host::fakes {

class FakeCatalogReads : public CatalogReads {
 public:
  Result<std::optional<std::string>> active_id(qv::sqlite::Connection& catalog) const override;
  Result<std::optional<catalog::SnapshotInfo>> snapshot(qv::sqlite::Connection& catalog,
                                                        const std::string& id) const override;

  void set_active(std::optional<std::string> id);
  // A current row named `id` for the file `file` in the snapshots folder.
  void add_snapshot(const std::string& id, const std::string& file,
                    std::optional<int64_t> schema_version = catalog::CURRENT_SCHEMA_VERSION,
                    std::optional<std::string> game_date = std::nullopt);
  void add_snapshot(catalog::SnapshotInfo info);
  void remove_snapshot(const std::string& id);
  // Every later read fails with this database error.
  void fail_reads(std::optional<std::string> sqlite_text);

  int reads() const { return reads_.load(); }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> active_;
  std::map<std::string, catalog::SnapshotInfo> rows_;
  std::optional<std::string> failure_;
  mutable std::atomic<int> reads_{0};
};

}  // namespace qv::host::fakes
