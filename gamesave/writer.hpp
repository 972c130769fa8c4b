// Writes saves in the package's format (gamesave/FORMAT.md): the header with
// the build, the summary block and the section schemas, then raw sections
// (bytes laid out by the caller) and model sections (records encoded by the
// package). Output is deterministic: the same calls give the same bytes.
// Records are added one at a time, so a large world is never held twice.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.hpp"
#include "gamesave/records.hpp"

namespace gamesave {

// The summary block: the clock sits behind the names and managers. A save
// with names or managers has its clock where only a full walk finds it.
struct SummaryContents {
  struct Manager {
    std::string name;
    std::string club_name;
    uint32_t club_uid = 0;
  };
  std::string setup = "savegen";
  std::optional<std::string> version;  // defaults to the build
  std::vector<std::string> names;
  std::vector<Manager> managers;
  std::optional<qv::Date> date;  // none: the clock's bytes are zero
  int time_slot = 0;             // 0..127
};

struct SectionOptions {
  bool compress = false;  // Zstandard
  int level = 3;
};

class SaveWriter {
 public:
  explicit SaveWriter(std::string build);
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  void set_summary(SummaryContents summary);
  void set_section_schema(std::string section, int64_t version);

  // A raw section, written as given (names are 1..64 ASCII bytes, unique).
  void add_raw_section(std::string name, std::vector<uint8_t> bytes, SectionOptions options = {});
  // Compression of one model section ("model/players", ...).
  void set_model_options(std::string_view model_section, SectionOptions options);

  // Model records, appended in the order given. Every model section is
  // written, empty when nothing was added.
  void add(const PlayerRecord& r);
  void add(const ClubRecord& r);
  void add(const ClubRecordSpan& r);
  void add(const CompetitionRecord& r);
  void add(const NationRecord& r);
  void add(const LeagueTable& r);
  void add(const Fixture& r);
  void add(const SeasonStatsRow& r);
  void add(const SeasonHistoryRow& r);
  void add(const InjuryRecord& r);
  void add(const ManagedClub& r);

  // The file's bytes; the writer cannot be used afterwards.
  std::vector<uint8_t> finish();
  // finish() written to `path` (replaced when it exists).
  void write(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A whole save held in memory, for small worlds and tests.
struct SaveContents {
  std::string build = "27.0.0+2493426";
  SummaryContents summary;
  std::vector<std::pair<std::string, int64_t>> section_schemas;
  struct RawSection {
    std::string name;
    std::vector<uint8_t> bytes;
    SectionOptions options;
  };
  std::vector<RawSection> raw_sections;
  std::vector<PlayerRecord> players;
  std::vector<ClubRecord> clubs;
  std::vector<ClubRecordSpan> club_records;
  std::vector<CompetitionRecord> competitions;
  std::vector<NationRecord> nations;
  std::vector<LeagueTable> league_tables;
  std::vector<Fixture> fixtures;
  std::vector<SeasonStatsRow> season_stats;
  std::vector<SeasonHistoryRow> season_history;
  std::vector<InjuryRecord> injuries;
  std::vector<ManagedClub> managed_clubs;
  std::map<std::string, SectionOptions> model_options;
};

std::vector<uint8_t> encode_save(const SaveContents& contents);
void write_save(const std::string& path, const SaveContents& contents);

}  // namespace gamesave
