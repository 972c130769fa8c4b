// Test helper: a save-reader package for the readers that walk players'
// contract chains, with the chain records a test hands it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/package.hpp"

namespace qv::testing {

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

}  // namespace qv::testing
