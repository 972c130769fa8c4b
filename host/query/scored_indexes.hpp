// The indexes of the scored searches. A score that a model computes for
// every candidate (interest, value for money, the change in ability) reads a
// dozen plain columns of each player: the model-inputs index holds them all,
// led by gender, so such a scan reads that narrow index instead of the
// players table. A role's score reads each candidate's attributes JSON: the
// first search that filters or sorts by a role's score and that the kept
// attribute values do not answer (role_pages.hpp) makes an index on
// that very expression, partial on the role's positions (the only players a
// role search ever scores), so the search reads its page and its total from
// the index, whatever it sorts by. A role index's name comes from its expression, which holds the
// role's weights in force: new weights make (and use) a new index, never a
// stale one. Results are the same with or without any of them.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/roles_table.hpp"

namespace qv::host::query {

// The model-inputs index, made by the import's finishing step.
inline constexpr std::string_view MODEL_INPUTS_INDEX = "players_model_inputs";
std::string model_inputs_index_sql();

// The role filter's position condition, "(+pos_x >= 15 OR …)" in the role's
// order; empty for a role without a known position code. The unary plus is
// what tells it from the positions filter's condition, which would
// otherwise match the role indexes' own and draw plain position searches to
// them; it also leaves the position indexes to those searches.
std::string role_positions_sql(const roles::Role& role);

// The index of a role search's order `order_by` over the players of
// `positions_sql` (role_positions_sql), led by gender when the search's
// filters lead with it; none when the order cannot be indexed (bypassed, or
// calling a subquery or a function of the host).
struct RoleIndex {
  std::string name;
  std::string create_sql;
};
std::optional<RoleIndex> role_index_for(std::string_view order_by, std::string_view positions_sql,
                                        bool by_gender);

// Makes that index unless it exists, through stars::build_index, analysed in
// full; reports nothing (without it the search is slower, not different).
void ensure_role_index(qv::sqlite::Connection& db, std::string_view order_by,
                       std::string_view positions_sql, bool by_gender);

class KeptCaChanges;
using KeptCaChangesPtr = std::shared_ptr<const KeptCaChanges>;

// Every player's change in ability against the loaded baseline, as
// CA_CHANGE_SQL gives it, kept in memory (made unless it is there): joined
// from the players' narrow columns and temp.ca_base, or, for a file whose
// values need SQL's own comparison or arithmetic, read from
// temp.ca_change_kept that SQL fills (nullptr when its rows cannot be held
// in memory either). The baseline's loading drops it whenever temp.ca_base's
// rows change, so it never outlives its baseline.
KeptCaChangesPtr keep_ca_changes(qv::sqlite::Connection& db);
// The kept changes in temp.ca_change_kept as well, for a statement that
// reads them there (filled from the copy in memory, a fifth of a second at
// full size, so only when one asks).
void keep_ca_change_table(qv::sqlite::Connection& db);
// The kept table with the index of an SQL statement ordered by the change
// high to low, or low to high (each another fifth of a second).
void keep_ca_change_order(qv::sqlite::Connection& db, bool ascending);
void drop_kept_ca_changes(qv::sqlite::Connection& db);

// The kept changes in memory, with each player's gender and CA beside
// them, so that the plainest change searches (a gender and a least change)
// and the change's order take their total and page without SQL.
class KeptCaChanges {
 public:
  static constexpr uint8_t NO_GENDER = 255;  // the gender is NULL
  struct Player {
    int64_t rowid = 0;
    int64_t uid = 0;  // the tie-break's CAST(uid AS INTEGER)
    int32_t change = 0;
    int32_t ca = 0;
    uint32_t at = 0;  // the position in rowid order
    bool has_change = false;
    bool has_ca = false;
    uint8_t gender = NO_GENDER;
  };
  enum class Order { change_desc, change_asc, default_order };

  // `players` in rowid order; `plain_ca` when every CA is an integer or
  // NULL (the default order's key is then exact).
  KeptCaChanges(std::vector<Player> players, std::vector<std::string> gender_texts, bool plain_ca);

  const std::vector<Player>& players() const { return players_; }
  const std::vector<std::string>& gender_texts() const { return gender_texts_; }
  bool plain_ca() const { return plain_ca_; }
  // The player of `rowid`; nullptr for a rowid the table does not hold.
  const Player* find(int64_t rowid) const;
  // The players in the change's order, high to low or low to high (NULLs
  // last both ways, then the uid as an integer, then the rowid, as within
  // the kept indexes' equal keys), or in the default order (CA high to low
  // with NULLs last, then the uid, then the rowid; only with plain_ca): a
  // page is the first matches met along it. Each is sorted on first use.
  const std::vector<Player>& in_order(Order order) const;

 private:
  static constexpr uint32_t NO_POSITION = UINT32_MAX;
  std::vector<Player> players_;
  std::vector<uint32_t> position_of_;  // by rowid, when the rowids are dense
  std::vector<std::string> gender_texts_;
  bool plain_ca_ = true;
  mutable std::array<std::once_flag, 3> sorted_;
  mutable std::array<std::vector<Player>, 3> orders_;
};

// The connection's kept changes in memory (keep_ca_changes first), made
// once per baseline and dropped with it; nullptr when no changes are kept,
// or SQL filled the table and a change, CA or uid there is not a 32-bit
// integer (or NULL for a change), or a gender not a text or NULL, or the
// rows do not all read: such files keep the SQL pages.
KeptCaChangesPtr kept_ca_change_values(qv::sqlite::Connection& db);

// The least change's condition over the kept table (one marker, the
// least): the players whose CA_CHANGE_SQL is at least that, with no
// subquery per player.
std::string ca_change_at_least_sql();

// Installs vm_ca_change_kept(rowid) on the connection: the player's change
// from the copy in memory, NULL where CA_CHANGE_SQL gives NULL or for a
// rowid the copy does not hold. Dropping the kept changes replaces it with
// one that refuses every call. Register only while no statement of the
// connection runs.
Result<void> register_ca_change_function(qv::sqlite::Connection& db, KeptCaChangesPtr values);
// The least change's condition through that function (one marker).
std::string ca_change_kept_at_least_sql();

}  // namespace qv::host::query
