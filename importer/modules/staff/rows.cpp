/*
 * Builds one row of 20 columns for each staff entry of the person table that passes its checks.
 * The staff table is first cut down to one best record per uid; the entries are then taken in
 * table order and checked against the raw bytes. An entry whose uid has such a record takes its
 * first 16 columns from it, and another takes them from its decoded person block. Both paths then
 * share the last four columns: the two abilities, the attributes and the personality. The kept
 * records are pointers into the local staff table, which must stay unchanged until the loop ends.
 */
#include <unordered_map>
#include <unordered_set>

#include "common/record.hpp"
#include "gamesave/errors.hpp"
#include "importer/modules/staff/staff.hpp"

namespace qv::importer::staff {

namespace {

constexpr int STAFF_TAG = 1;
// The staff member's uid is the identity header's: the uid field of the
// 12 bytes before the record, which end the record before it.
constexpr int64_t IDENTITY_HEADER_BYTES = 12;
constexpr int64_t IDENTITY_UID_BACK = 8;
constexpr int64_t ITEMS_AT = 9;  // then 7-byte items before the staff block
constexpr int64_t ITEM_BYTES = 7;

// A record of the staff table beats the one kept for its uid with a
// contract over none, then with a higher wage (none counting as 0); on a
// tie the earlier record stays.
bool better(const gamesave::Staff& candidate, const gamesave::Staff& kept) {
  if (candidate.has_contract != kept.has_contract) return candidate.has_contract;
  return candidate.wage.value_or(0) > kept.wage.value_or(0);
}

// An absent personality gives the JSON text "null", not an empty value, so the column holds text
// either way. A present one is written with its eight fields, each empty field as a null inside
// the object.
json::Value personality_json(const std::optional<gamesave::Personality>& personality) {
  if (!personality) return "null";
  json::Map fields;
  qv::for_each_field(*personality, [&](std::string_view name, const std::optional<int>& value) {
    fields.push_back(json::Value(name), json::Value(value));
  });
  return json::write(json::Value(std::move(fields)));
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// Checks the module and both its functions up front, so the build can call them without testing
// again and fails before any row is made.
const gamesave::StaffModule& staff_readers(const gamesave::Package& package) {
  if (!package.staff || !package.staff->find_staff_layouts || !package.staff->person_block_window)
    throw gamesave::AttributeError("the package has no staff layouts or person block window");
  return *package.staff;
}

const gamesave::PersonsModule& person_readers(const gamesave::Package& package) {
  if (!package.persons || !package.persons->build_person_block_decoder)
    throw gamesave::AttributeError("the package has no person block decoder");
  return *package.persons;
}

}  // namespace

json::List build(const gamesave::Package& package, const StaffTableSource& staff_table,
                 const StaffBuildInput& input) {
  gamesave::Save& save = input.save;
  const gamesave::SaveInfo& info = save.info();
  const gamesave::StaffModule& staff_module = staff_readers(package);
  const gamesave::StaffLayouts layouts =
      staff_module.find_staff_layouts(info.section_schemas, info.build);
  gamesave::SaveContext& context = save.context();
  const gamesave::NamePools& name_pools = context.name_pools();
  const gamesave::ClubIndex& club_index = context.club_index();
  gamesave::PersonBlockDecoder decoder = person_readers(package).build_person_block_decoder(
      layouts.person_blocks, &name_pools, &club_index, info.game_date, "save");

  const gamesave::StaffTable table = staff_table(save);
  // The values point into `table`, so it must neither be changed nor go away while this map is in
  // use.
  std::unordered_map<int64_t, const gamesave::Staff*> employed;
  employed.reserve(table.size());
  for (const gamesave::Staff& record : table) {
    // Dropping records without an ability here is what lets the row loop read `r.ability->current`
    // without a test.
    if (record.is_human_manager || !record.ability) continue;
    auto [kept, fresh] = employed.try_emplace(record.uid, &record);
    if (!fresh && better(record, *kept->second)) kept->second = &record;
  }

  const gamesave::ByteView db = input.game_db.bytes();
  const int64_t length = static_cast<int64_t>(db.size());
  const StaffCoders& coders = input.coders;
  // A missing nation id and an id without a known name both give null.
  const auto nation_of = [&](const std::optional<int64_t>& nation_id) -> json::Value {
    if (!nation_id) return {};
    const auto it = input.nations.find(*nation_id);
    return it == input.nations.end() ? json::Value() : json::Value(it->second);
  };
  const auto iso_of = [&](const std::optional<Date>& date) -> json::Value {
    return date ? json::Value(coders.iso(*date)) : json::Value();
  };

  json::List rows;
  std::unordered_set<int64_t> given;  // uids with a row
  const int64_t total = static_cast<int64_t>(input.persons.size());
  int64_t i = 0;
  for (const gamesave::PersonEntry& entry : input.persons) {
    // Counted before any entry is skipped, so the last report is 1.0 even when the final entry
    // gives no row.
    ++i;
    if (input.progress && (i % PROGRESS_EVERY == 0 || i == total))
      input.progress(static_cast<double>(i) / static_cast<double>(total), json::Map{});
    if (entry.tag != STAFF_TAG) continue;
    // Both offsets counted back from the record's start are checked before
    // the read, and so is every byte read forward.
    const int64_t start = entry.start;
    // The two bytes asked for are the tag and the item count; 12 is the lowest start that passes.
    if (start < IDENTITY_HEADER_BYTES || start + 2 > length) continue;
    const int64_t uid = gamesave::read_u32(db, static_cast<size_t>(start - IDENTITY_UID_BACK));
    // A second row for a uid would break the table's primary key.
    if (given.contains(uid)) continue;
    // The item count is the byte after the tag. With three items the block begins at start + 9 +
    // 21, which is start + 30.
    const int64_t block_at = start + ITEMS_AT + ITEM_BYTES * db[static_cast<size_t>(start) + 1];
    // Once the whole block is known to fit, the marker and ability reads below need no check of
    // their own.
    if (block_at + STAFF_BLOCK_BYTES > length) continue;
    if (db[static_cast<size_t>(block_at + STAFF_BLOCK_MARKER_OFFSET)] != STAFF_BLOCK_MARKER)
      continue;
    const int64_t ca = gamesave::read_u16(db, static_cast<size_t>(block_at));
    // Read as signed, unlike the current ability: a stored -5 must stay negative to end as null
    // below, not turn into 65531.
    const int64_t pa = gamesave::read_i16(db, static_cast<size_t>(block_at) + 2);
    if (ca < 1 || ca > 200) continue;

    json::List row;
    row.reserve(20);
    std::optional<gamesave::Personality> personality;
    if (const auto found = employed.find(uid); found != employed.end()) {
      const gamesave::Staff& r = *found->second;
      // The entry is dropped outright; it does not fall back to the unattached path.
      if (r.ability->current != ca) continue;  // not this person's record
      const JobPair job = job_label(&r.job);
      // The record's own club name is the fallback; a label for the club's uid replaces it.
      json::Value club_name = optional_text(r.club_name);
      if (r.club_uid)
        if (const auto label = input.labels.find(*r.club_uid); label != input.labels.end())
          club_name = label->second;
      // The order is the column order. Both branches must fill the same 16 places, because the
      // last four values are appended after them.
      row = {coders.ident(uid),
             r.unique_id ? json::Value(coders.ident(*r.unique_id)) : json::Value(),
             optional_text(r.name),
             coders.name_key(r.name ? std::optional<std::string_view>(*r.name) : std::nullopt),
             json::Value(r.age),
             iso_of(r.birth_date),
             json::Value(r.nation_id),
             nation_of(r.nation_id),
             1,
             r.club_uid ? json::Value(coders.ident(*r.club_uid)) : json::Value(),
             std::move(club_name),
             r.club_uid ? json::Value(input.club_gender(*r.club_uid)) : json::Value(),
             json::Value(job.code),
             optional_text(job.label),
             json::Value(r.wage),
             iso_of(r.contract_end)};
      personality = r.personality;
    } else {
      // The window starts at the identity header, 12 bytes before the record, and is bounded by
      // the entry's end.
      const auto [window_start, window_end] = staff_module.person_block_window(
          db, start - IDENTITY_HEADER_BYTES, std::nullopt, entry.end, layouts.staff);
      std::optional<gamesave::PersonRecord> person = decoder.decode(db, window_start, window_end);
      if (!person) continue;
      row = {coders.ident(uid),
             json::Value(),
             person->name,
             coders.name_key(person->name),
             json::Value(person->age),
             iso_of(person->birth_date),
             json::Value(person->nation_id),
             nation_of(person->nation_id),
             0,
             json::Value(),
             json::Value(),
             json::Value(),
             json::Value(),
             json::Value(),
             json::Value(),
             json::Value()};
      personality = std::move(person->personality);
    }
    // The attributes text also carries adaptability, which comes from the personality and not from
    // the staff block.
    const std::optional<int> adaptability = personality ? personality->adaptability : std::nullopt;
    row.push_back(ca);
    // Zero and negative potentials become null, while the current ability was already held to 1 to
    // 200.
    row.push_back(pa > 0 ? json::Value(pa) : json::Value());
    row.push_back(json::write(json::Value(attributes(db, block_at, adaptability))));
    row.push_back(personality_json(personality));
    rows.push_back(std::move(row));
    // Marked only once a row is made, so an entry skipped on the way leaves its uid free for a
    // later one.
    given.insert(uid);
  }
  return rows;
}

}  // namespace qv::importer::staff
