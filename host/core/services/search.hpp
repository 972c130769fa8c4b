// The commands of the player search: searches, the player detail, club and
// nation look-ups, currencies and the personality vocabulary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/services/records.hpp"

namespace qv::host {

class SearchService {
 public:
  virtual ~SearchService() = default;
  // The reply echoes `generation` unchanged.
  virtual CommandResult query_players(AppState& state, const PlayerQuery& query,
                                      uint64_t generation) = 0;
  virtual CommandResult get_player(AppState& state, const std::string& uid) = 0;
  virtual CommandResult search_clubs(AppState& state, const std::string& text) = 0;
  virtual CommandResult nations(AppState& state) = 0;
  virtual CommandResult currencies(AppState& state) = 0;
  virtual CommandResult fm_currency() = 0;
  virtual CommandResult squad_teams(AppState& state, const std::string& club_uid) = 0;
  virtual CommandResult personality_labels() = 0;
};

// Serves every command by handing it to `rest`: a part of the search that
// serves some of the area's commands derives from it and overrides only those.
class SearchServiceForward : public SearchService {
 public:
  explicit SearchServiceForward(std::shared_ptr<SearchService> rest) : rest_(std::move(rest)) {}

  CommandResult query_players(AppState& state, const PlayerQuery& query,
                              uint64_t generation) override {
    return rest_->query_players(state, query, generation);
  }
  CommandResult get_player(AppState& state, const std::string& uid) override {
    return rest_->get_player(state, uid);
  }
  CommandResult search_clubs(AppState& state, const std::string& text) override {
    return rest_->search_clubs(state, text);
  }
  CommandResult nations(AppState& state) override { return rest_->nations(state); }
  CommandResult currencies(AppState& state) override { return rest_->currencies(state); }
  CommandResult fm_currency() override { return rest_->fm_currency(); }
  CommandResult squad_teams(AppState& state, const std::string& club_uid) override {
    return rest_->squad_teams(state, club_uid);
  }
  CommandResult personality_labels() override { return rest_->personality_labels(); }

 private:
  std::shared_ptr<SearchService> rest_;
};

}  // namespace qv::host
