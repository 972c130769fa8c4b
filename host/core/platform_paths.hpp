// The one module of platform paths: the data folder rule, the resources
// folder, and the game's folders below the home folder. What a missing HOME
// means is left to each caller; these functions take the home folder as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/game_paths.hpp"
#include "host/core/environment.hpp"
#include "host/core/expected.hpp"

namespace qv::host::platform_paths {

// The game's folder and what lies below it.
inline constexpr std::string_view GAME_FOLDER_UNDER_HOME =
    ".local/share/Sports Interactive/Football Manager 27";
inline constexpr std::string_view SAVES_UNDER_GAME = "games";
inline constexpr std::string_view CLOUD_SAVES_UNDER_GAME = "cloud/games";
inline constexpr std::string_view CLOUD_SHORTLISTS_UNDER_GAME = "cloud/shortlists";
inline constexpr std::string_view CURRENCY_PREFERENCES_UNDER_GAME =
    "Preferences/version 6/selected_currency.xml";
inline constexpr std::string_view LANG_DB_UNDER_HOME = qv::game_paths::LANG_DB_UNDER_HOME;

// HOME as the environment has it: nothing when unset (an empty value is
// returned as it is).
std::optional<std::string> home(const Env& env);

std::filesystem::path game_folder(const std::filesystem::path& home);
std::filesystem::path saves_folder(const std::filesystem::path& home);
std::filesystem::path cloud_saves_folder(const std::filesystem::path& home);
std::filesystem::path cloud_shortlists_folder(const std::filesystem::path& home);
std::filesystem::path currency_preferences_file(const std::filesystem::path& home);
std::filesystem::path language_database(const std::filesystem::path& home);

// The application-data folder for an identifier: $XDG_DATA_HOME/<identifier>,
// else $HOME/.local/share/<identifier>. An empty or relative XDG_DATA_HOME
// counts as unset, as the XDG base-directory rules say; with no usable
// variable the answer is the reason.
Expected<std::filesystem::path, std::string> application_data_folder(std::string_view identifier,
                                                                     const Env& env);

// The resources folder for the host executable at `executable`:
// "<dir>/../resources" when that folder exists (the build tree, where the
// executable sits in <build>/bin), else "<dir>/../share/quorvane" (installed).
std::filesystem::path resources_folder_for(const std::filesystem::path& executable);

// This process's executable (/proc/self/exe), or the reason it can't be read.
Expected<std::filesystem::path, std::string> current_executable();

// The worker inside a resources folder.
std::filesystem::path worker_executable(const std::filesystem::path& resources);

}  // namespace qv::host::platform_paths
