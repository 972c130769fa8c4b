// The catalog behind AppState's active-snapshot access: the active id and the
// snapshot row by id, read with this module's own operations.
#pragma once

#include <memory>

#include "host/core/state.hpp"

namespace qv::host::catalog {

class Reads : public CatalogReads {
 public:
  Result<std::optional<std::string>> active_id(qv::sqlite::Connection& db) const override;
  Result<std::optional<SnapshotInfo>> snapshot(qv::sqlite::Connection& db,
                                               const std::string& id) const override;
};

std::shared_ptr<const CatalogReads> reads();

}  // namespace qv::host::catalog
