// The save's human manager. The save names the managed club twice, in the
// contract records (the package's managed clubs) and in the manager's own
// staff records, and the two can disagree:
//   human_staff      the name and clubs of the staff records marked human (a
//                    whole staff-table read; runs as the "human_staff" job)
//   checked_manager  reconciles the contract records' manager record with
//                    those clubs, with a warning when they disagree
//   human_identity   the manager's staff uid through the package's human
//                    selector and staff header readers, and the name when
//                    asked; never fails, any problem gives an empty identity
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json.hpp"
#include "common/record.hpp"
#include "gamesave/package.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

// The club the human manages, as the snapshot's meta record stores it.
struct ManagerRecord {
  std::optional<std::string> club_uid;  // identifier text
  std::optional<std::string> club_name;
  std::optional<std::string> manager_name;
  std::optional<std::string> manager_uid;  // identifier text
  static constexpr auto fields =
      std::make_tuple(qv::field("club_uid", &ManagerRecord::club_uid),
                      qv::field("club_name", &ManagerRecord::club_name),
                      qv::field("manager_name", &ManagerRecord::manager_name),
                      qv::field("manager_uid", &ManagerRecord::manager_uid));
  bool operator==(const ManagerRecord&) const = default;
};

// A club named by a human staff record: the record's own uid and club name.
struct StaffClub {
  int64_t club_uid = 0;
  std::string club_name;
  bool operator==(const StaffClub&) const = default;
};

// The result of human_staff: the manager's name, and the clubs of the human
// staff records in table order, duplicates kept.
struct HumanStaff {
  std::optional<std::string> name;
  std::vector<StaffClub> clubs;
  bool operator==(const HumanStaff&) const = default;
};

// The plain form that crosses the background pipe: [name, [[uid, name], ...]].
json::Value to_value(const HumanStaff& staff);
// Back from that form; qv::TypeError when it is not of that shape.
HumanStaff human_staff_from_value(const json::Value& value);

// Reads the staff table through staff_rescue (loaded by name at each call).
// Errors of the read reach the caller.
HumanStaff human_staff(gamesave::Save& save);
// The same over a staff table already read.
HumanStaff human_staff_of(const gamesave::StaffTable& table);

struct CheckedManager {
  std::optional<ManagerRecord> manager;
  std::optional<std::string> warning;
  bool operator==(const CheckedManager&) const = default;
};

// The manager record to store, given the contract records' record and the
// clubs of the human staff records.
CheckedManager checked_manager(const std::optional<ManagerRecord>& manager,
                               const std::vector<StaffClub>& staff_clubs);

struct HumanIdentity {
  std::optional<std::string> uid;  // identifier text
  std::optional<std::string> name;
  bool operator==(const HumanIdentity&) const = default;
};

// Returns the manager's name or raises.
using StaffNameFunction = std::function<std::optional<std::string>()>;

// The human manager's staff uid and, when `need_name`, name: from
// `staff_name` when given, else from a fresh human_staff read. Enters
// "humans" and then "game_db", one at a time, and always leaves them.
HumanIdentity human_identity(const gamesave::Package& package, gamesave::Save& save,
                             bool need_name = true, const StaffNameFunction& staff_name = {});

}  // namespace qv::importer
