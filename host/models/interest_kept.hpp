// Every player's interest inputs (and the approach filter's), kept per
// snapshot file: read once into a
// compact table in the search's default order (CA high to low with NULLs
// last, then the uid as an integer), so that a search for a target scores
// every player in one pass, with no SQL call and no column read per row,
// and a page in the default order or by interest can be picked from memory.
// The tables sit in a process-wide cache of a few files, each keyed by the
// file's path and identity (inode, size, change time, the header's change
// counter): a snapshot's players never change after its import, and any
// write to the file makes a new key.
// A snapshot with an input of another type than the model reads gets no
// table: its searches keep vm_interest, which refuses such a row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"

namespace qv::host::interest {

// The bits of KeptPlayer::present, one per optional number.
enum Present : uint16_t {
  CA = 1 << 0,
  REP = 1 << 1,
  AGE = 1 << 2,
  ON_LOAN = 1 << 3,
  JOIN = 1 << 4,
  CONTRACT = 1 << 5,
  CLUB_REP = 1 << 6,
  WAGE = 1 << 7,
};

// One player's inputs. Texts are indexes into KeptInputs::texts (NO_TEXT
// for NULL); `present` has a bit per optional number.
struct KeptPlayer {
  int64_t rowid = 0;
  int64_t wage = 0;
  int32_t ca = 0, rep_current = 0, age = 0, club_reputation = 0;
  int32_t join_day = 0, contract_day = 0;
  int32_t club = -1, loan_parent = -1, gender = -1;
  uint16_t present = 0;
  bool on_loan = false;
  bool no_registration = false;
  // What SQLite gives for "on_loan = 1" (-1 for NULL) and whether
  // "coalesce(loan_unavailable, 0) = 0" holds, for the search's conditions.
  int8_t on_loan_is_one = -1;
  bool loan_available = false;
  // The approach filter's inputs, as SQLite reads them: whether
  // "club_state = 'resolved' AND coalesce(future_move, 0) = 0" holds, the
  // contract type (NO_TEXT for NULL or a blob), whether the pre-contract
  // route's type and end conditions hold, julianday(contract_end), and the
  // contract nation (its kind: 0 NULL, 1 an integer, 2 another value).
  bool approach_open = false;
  bool pre_contract_type = false;
  bool has_contract_day = false;
  uint8_t contract_nation_kind = 0;
  int32_t contract_type = -1;
  double contract_end_day = 0;
  int64_t contract_nation = 0;
};

inline constexpr int32_t NO_TEXT = -1;

struct KeptInputs {
  std::vector<KeptPlayer> players;  // in the default order
  std::vector<std::string> texts;   // each distinct text once
  // The default-order position of each rowid (NO_POSITION when none).
  std::vector<uint32_t> position_of;

  static constexpr uint32_t NO_POSITION = UINT32_MAX;
  uint32_t position(int64_t rowid) const {
    if (rowid < 0 || static_cast<uint64_t>(rowid) >= position_of.size()) return NO_POSITION;
    return position_of[static_cast<size_t>(rowid)];
  }
};
using KeptTable = std::shared_ptr<const KeptInputs>;

// The cache never holds more tables than this; storing another empties it.
inline constexpr size_t KEPT_CACHE_LIMIT = 3;

// The table of the connection's main database, from the cache or read now
// (and not kept when the file's name no longer leads to it); none for a
// database without a file, without the input columns, or with an input that
// vm_interest would refuse.
Result<std::optional<KeptTable>> kept_inputs(qv::sqlite::Connection& db);

// The table when the cache holds it already for the connection's file;
// none without reading anything.
std::optional<KeptTable> kept_inputs_if_read(qv::sqlite::Connection& db);

// vm_interest's result for every player of the table against one target:
// by default-order position, NO_SCORE where it gives NULL.
inline constexpr int32_t NO_SCORE = INT32_MIN;
struct KeptScores {
  KeptTable table;
  std::vector<int32_t> transfer;
  std::vector<int32_t> loan;
};
using KeptScoresPtr = std::shared_ptr<const KeptScores>;

KeptScoresPtr score_kept(KeptTable table, const Target& target,
                         const std::optional<std::string>& today);

// Installs vm_interest_kept(mode, rowid) on the connection: what
// vm_interest(mode, <the player's inputs>) gives for that row, read from the
// scores (mode "t" the transfer score, any other mode the loan score); NULL
// for a rowid the table does not hold. Register only while no statement of
// the connection runs.
Result<void> register_kept_function(qv::sqlite::Connection& db, KeptScoresPtr scores);

// Tests only: how many tables have been read from a file in this process.
size_t kept_tables_read();

}  // namespace qv::host::interest
