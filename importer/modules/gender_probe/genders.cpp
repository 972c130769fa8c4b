#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/pieces.hpp"
#include "common/warnings.hpp"
#include "gamesave/errors.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"

namespace qv::importer::gender_probe {

namespace {

// Below this many players a search range is not worth a thread of its own;
// the test worlds of a thousand players and more are searched in ranges.
constexpr size_t LOCAL_READ_PIECE = 512;
constexpr size_t MAX_LOCAL_READ_THREADS = 8;

std::string gender_of(uint64_t flags) {
  return (flags & FEMALE_MASK) ? "Female" : "Male";
}

const gamesave::PlayerScanModule& player_scan(const gamesave::Package& package) {
  if (!package.player_scan || !package.player_scan->closing_person_header)
    throw gamesave::AttributeError("the package has no closing_person_header");
  return *package.player_scan;
}

// The genders of the full table walk, when it covers every player record
// exactly once and contradicts none of the local reads.
PersonGenders full_read(const PersonTable& persons, const gamesave::PlayerRecords& records,
                        const PersonGenders& local) {
  // Player body offset to flags; ascending, as the table's records are.
  std::vector<std::pair<int64_t, uint64_t>> bodies;
  for (const gamesave::PersonEntry& e : persons)
    if (e.tag == 2 || e.tag == 3) bodies.emplace_back(e.start + PLAYER_BODY_OFFSET, e.flags);
  if (bodies.size() != records.record_offsets.size())
    throw ValueError("Person/player table counts disagree");

  PersonGenders result;
  const size_t n = std::min(records.record_offsets.size(), records.uids.size());
  result.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const int64_t offset = records.record_offsets[i];
    const auto it = std::lower_bound(bodies.begin(), bodies.end(), offset,
                                     [](const auto& body, int64_t o) { return body.first < o; });
    if (it == bodies.end() || it->first != offset)
      throw ValueError("Player body does not match a person-table boundary");
    result[records.uids[i]] = gender_of(it->second);
  }
  for (const auto& [uid, gender] : local) {
    const auto it = result.find(uid);
    if (it == result.end() || it->second != gender)
      throw ValueError("Person table disagrees with validated local records");
  }
  return result;
}

}  // namespace

bool validated_build(std::string_view build) {
  return std::find(VALIDATED_BUILDS.begin(), VALIDATED_BUILDS.end(), build) !=
         VALIDATED_BUILDS.end();
}

void start(const gamesave::Package& package) {
  player_scan(package);
}

PersonGenders local_genders(const gamesave::Package& package, gamesave::ByteView data,
                            const gamesave::PlayerRecords& records) {
  const gamesave::PlayerScanModule& scan = player_scan(package);
  const int64_t length = static_cast<int64_t>(data.size());
  const int64_t extent = records.layout.decode_extent;
  const size_t n = records.record_offsets.size();
  // The players [from, to): uid and flags of each one whose header is found.
  using Found = std::vector<std::pair<int64_t, uint64_t>>;
  const auto read_range = [&](size_t from, size_t to, Found& found) {
    for (size_t i = from; i < to; ++i) {
      const int64_t start = records.record_offsets[i];
      const int64_t stop = i + 1 < n ? records.record_offsets[i + 1] : length;
      const std::optional<int64_t> upper_uid =
          i + 1 < records.uids.size() ? std::optional<int64_t>(records.uids[i + 1]) : std::nullopt;
      const int64_t minimum = start + extent;
      const std::optional<gamesave::ClosingHeader> header = scan.closing_person_header(
          data, records.pindexes.at(i), minimum, stop, records.uids.at(i), upper_uid);
      if (!header) continue;
      const int64_t position = header->offset;
      if (position - 8 < minimum || position + 12 > stop) continue;
      // The finder's answer is checked against the bytes, not trusted.
      if (position < 8 || position + 12 > length) continue;
      const size_t at = static_cast<size_t>(position);
      if (data[at - 3] != 0 || data[at - 2] != 0 || data[at - 1] != 0) continue;
      found.emplace_back(records.uids[i], gamesave::read_u64(data, at - 8));
    }
  };

  // Each player's search is its own, so a large save's players are searched
  // in ranges on several threads; what they find goes into the answer in
  // the players' order, and the error of the first player that fails wins,
  // as in one pass.
  const size_t pieces = piece_count(n, LOCAL_READ_PIECE, MAX_LOCAL_READ_THREADS);
  std::vector<Found> found(pieces);
  run_pieces_rethrowing(
      pieces, [&](size_t k) { read_range(n * k / pieces, n * (k + 1) / pieces, found[k]); });

  PersonGenders out;
  size_t found_count = 0;
  for (const Found& piece : found) found_count += piece.size();
  out.reserve(found_count);
  for (const Found& piece : found)
    for (const auto& [uid, flags] : piece) out[uid] = gender_of(flags);
  return out;
}

PersonGenders read_local_genders(const gamesave::Package& package, gamesave::Save& save) {
  if (!validated_build(save.info().build)) return {};
  gamesave::SaveContext& context = save.context();
  const gamesave::PlayerRecords& records = context.player_records();
  const gamesave::SectionHold game_db = context.section(gamesave::GAME_DB_SECTION);
  return local_genders(package, game_db.bytes(), records);
}

PersonGenders read_person_genders(const gamesave::Package& package, gamesave::Save& save) {
  if (!validated_build(save.info().build)) return {};
  PersonGenders previous;
  const auto unavailable = [&previous](const std::exception& e) {
    warn(std::string(FULL_READ_UNAVAILABLE) + e.what());
    return previous;
  };
  try {
    gamesave::SaveContext& context = save.context();
    const gamesave::PlayerRecords& records = context.player_records();
    std::shared_ptr<const PersonTable> persons;
    {
      const gamesave::SectionHold game_db = context.section(gamesave::GAME_DB_SECTION);
      previous = local_genders(package, game_db.bytes(), records);
      persons = person_table(save, game_db.bytes());
    }
    return full_read(*persons, records, previous);
  } catch (const ValueError& e) {
    return unavailable(e);
  } catch (const gamesave::AttributeError& e) {
    return unavailable(e);
  } catch (const std::out_of_range& e) {
    // An index out of range, or a fixed-width read past the end of the bytes.
    return unavailable(e);
  }
}

}  // namespace qv::importer::gender_probe
