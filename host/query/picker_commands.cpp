/*
 * Runs the nation, club and team lookups inside with_active and turns each list into a JSON array
 * with json_list, which passes a lookup's error on unchanged. The currency list swaps any error
 * for the pound alone, while fm_currency needs only the stored environment. The remaining commands
 * go to rest_, the service that was in place before, so plugging must happen after that service is
 * set.
 */
#include "host/query/picker_commands.hpp"

#include "host/core/state.hpp"
#include "host/query/currency.hpp"
#include "host/query/lookups.hpp"

namespace qv::host::query {
namespace {

template <class T>
CommandResult json_list(Result<std::vector<T>> items) {
  if (!items) return std::move(items).error();
  Json out = Json::array();
  for (const T& item : *items) {
    // Strings go in as they are; any other item type needs a to_json overload.
    if constexpr (std::is_same_v<T, std::string>)
      out.push_back(item);
    else
      out.push_back(to_json(item));
  }
  return out;
}

}  // namespace

PickerCommands::PickerCommands(std::shared_ptr<SearchService> rest, Env env)
    : rest_(std::move(rest)), env_(std::move(env)) {}

CommandResult PickerCommands::nations(AppState& state) {
  return state.with_active(
      [](ActiveSnapshot& active) { return json_list(query::nations(active.connection)); });
}

CommandResult PickerCommands::search_clubs(AppState& state, const std::string& text) {
  return state.with_active([&](ActiveSnapshot& active) {
    return json_list(query::search_clubs(active.connection, text));
  });
}

CommandResult PickerCommands::squad_teams(AppState& state, const std::string& club_uid) {
  return state.with_active([&](ActiveSnapshot& active) {
    return json_list(query::squad_teams(active.connection, club_uid));
  });
}

CommandResult PickerCommands::currencies(AppState& state) {
  Result<std::vector<currency::Currency>> list =
      state.with_active([](ActiveSnapshot& active) { return currency::list(active.connection); });
  // A refused snapshot access and a failed table read both arrive here as an error, and both end
  // in the one-element pound list.
  return currency::to_json(list ? *list : std::vector<currency::Currency>{currency::pound()});
}

CommandResult PickerCommands::fm_currency() {
  return currency::to_json(currency::fm_currency(env_));
}

CommandResult PickerCommands::query_players(AppState& state, const PlayerQuery& query,
                                            uint64_t generation) {
  return rest_->query_players(state, query, generation);
}
CommandResult PickerCommands::get_player(AppState& state, const std::string& uid) {
  return rest_->get_player(state, uid);
}
CommandResult PickerCommands::personality_labels() {
  return rest_->personality_labels();
}

void plug_picker_commands(Services& services) {
  // The old service moves into the new object before services.search is assigned, so it lives on
  // as rest_.
  services.search = std::make_shared<PickerCommands>(std::move(services.search), process_env());
}

}  // namespace qv::host::query
