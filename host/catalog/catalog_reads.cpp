/*
 * Adapts the catalog's free functions to the CatalogReads interface, so that AppState can find the
 * active id and then its row. Reads has no state and works on the connection it is handed.
 */
#include "host/catalog/catalog_reads.hpp"

#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"

namespace qv::host::catalog {

Result<std::optional<std::string>> Reads::active_id(qv::sqlite::Connection& db) const {
  return catalog::active_id(db);
}

Result<std::optional<SnapshotInfo>> Reads::snapshot(qv::sqlite::Connection& db,
                                                    const std::string& id) const {
  return find_by_id(db, id);
}

std::shared_ptr<const CatalogReads> reads() {
  return std::make_shared<const Reads>();
}

}  // namespace qv::host::catalog
