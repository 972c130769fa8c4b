// Test helper: the in-memory save of testing_save.hpp with decoded player,
// injury and managed-club records, and a package whose contract reader gives
// hand-made chain records, for the readers that walk players or chains.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamesave/package.hpp"
#include "importer/readers/testing_save.hpp"

namespace qv::importer::moves_testing {

class PlayerSave : public section_testing::FakeSave {
 public:
  std::vector<gamesave::PlayerRecord> player_list;
  std::vector<gamesave::InjuryRecord> injury_list;
  std::vector<gamesave::ManagedClub> managed;
  bool managed_fails = false;
  int players_walks = 0;

  // A player record in game_db: its body offset, uid and person index.
  void add_record(int64_t offset, int64_t uid, int64_t pindex) {
    ctx.players.record_offsets.push_back(offset);
    ctx.players.record_ends.push_back(offset);
    ctx.players.uids.push_back(uid);
    ctx.players.pindexes.push_back(pindex);
  }

  gamesave::Records<gamesave::PlayerRecord> players() override {
    ++players_walks;
    return gamesave::Records<gamesave::PlayerRecord>(std::make_unique<ListCursor>(player_list));
  }
  std::vector<gamesave::InjuryRecord> injuries() override { return injury_list; }
  std::vector<gamesave::ManagedClub> managed_clubs() override {
    if (managed_fails) throw gamesave::CorruptSaveError("humans section unreadable");
    return managed;
  }

 private:
  class ListCursor : public gamesave::Cursor<gamesave::PlayerRecord> {
   public:
    explicit ListCursor(const std::vector<gamesave::PlayerRecord>& list) : list_(list) {}
    bool next(gamesave::PlayerRecord& out) override {
      if (i_ == list_.size()) return false;
      out = list_[i_++];
      return true;
    }

   private:
    const std::vector<gamesave::PlayerRecord>& list_;
    size_t i_ = 0;
  };
};

// What the fake contract reader was asked for one player record.
struct ChainCall {
  int64_t start = 0;
  int64_t end = 0;
  bool is_last = false;
  int64_t pindex = 0;
};

// A package with only a layout chooser and a contract reader: chain records
// by person index, and every call the reader got.
class ChainPackage {
 public:
  std::map<int64_t, gamesave::ChainRecords> chains;
  std::vector<ChainCall> calls;
  std::optional<std::string> decoder_error;

  ChainPackage() {
    layouts_.find_contract_layout = [](std::string_view, const gamesave::SectionSchema*,
                                       std::string_view) {
      return gamesave::LayoutChoice<gamesave::ContractLayout>{{}, "test"};
    };
    contracts_.build_contract_decoder =
        [this](const gamesave::ContractLayout& layout, const gamesave::ClubIndex* clubs,
               std::optional<qv::Date> game_date, std::string_view source) {
          if (decoder_error) throw gamesave::ReaderCheckError(*decoder_error);
          return gamesave::ContractDecoder(&package, layout, clubs, game_date, std::string(source));
        };
    contracts_.find_chain_records =
        [this](const gamesave::ContractDecoder&, gamesave::ByteView, int64_t start, int64_t end,
               bool is_last, int64_t pindex) -> std::optional<gamesave::ChainRecords> {
      calls.push_back(ChainCall{start, end, is_last, pindex});
      auto it = chains.find(pindex);
      if (it == chains.end()) return std::nullopt;
      return it->second;
    };
    package.layouts = &layouts_;
    package.contracts = &contracts_;
  }
  ChainPackage(const ChainPackage&) = delete;
  ChainPackage& operator=(const ChainPackage&) = delete;

  gamesave::Package package;

 private:
  gamesave::LayoutsModule layouts_;
  gamesave::ContractsModule contracts_;
};

}  // namespace qv::importer::moves_testing
