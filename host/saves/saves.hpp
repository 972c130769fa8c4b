// The game's saves folders and the listing of their saves. The saves folder
// in use is the user's chosen folder (the setting saves_folder) while it
// exists, else the game's default folder below HOME; the cloud folder is
// used only with the default one. Callers hold AppState's catalog lock; no
// answer is cached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/environment.hpp"
#include "host/core/error.hpp"

namespace qv::host::saves {

inline constexpr std::string_view SETTING = "saves_folder";

struct FolderSave {
  std::string name;
  int64_t modified = 0;  // whole seconds since the epoch; 0 before it
  uint64_t bytes = 0;
  bool loaded = false;  // some snapshot was imported from this very file
  bool cloud = false;
};

struct SavesFolder {
  std::optional<std::string> path;  // for display, home shown as "~"
  bool custom = false;
  bool exists = false;
  std::vector<FolderSave> saves;
};

// True when the path's metadata, following links, is a directory's.
bool names_folder(const std::filesystem::path& path);

std::optional<std::filesystem::path> folder(qv::sqlite::Connection& catalog, const Env& env);
std::optional<std::filesystem::path> cloud_folder(qv::sqlite::Connection& catalog, const Env& env);
Result<SavesFolder> list(qv::sqlite::Connection& catalog, const Env& env);

void to_json(nlohmann::ordered_json& out, const FolderSave& save);
void to_json(nlohmann::ordered_json& out, const SavesFolder& folder);

}  // namespace qv::host::saves
