/*
 * Builds paths by joining fixed relative pieces to a folder the caller passes in. Only the
 * resources lookup and the executable's link touch the file system; the rest is plain path
 * arithmetic. The environment comes in as a callable, so the rules can run on made-up variables.
 */
#include "host/core/platform_paths.hpp"

#include <system_error>

namespace qv::host::platform_paths {

namespace fs = std::filesystem;

std::optional<std::string> home(const Env& env) {
  return env("HOME");
}

fs::path game_folder(const fs::path& home) {
  return home / GAME_FOLDER_UNDER_HOME;
}
fs::path saves_folder(const fs::path& home) {
  return game_folder(home) / SAVES_UNDER_GAME;
}
fs::path cloud_saves_folder(const fs::path& home) {
  return game_folder(home) / CLOUD_SAVES_UNDER_GAME;
}
fs::path cloud_shortlists_folder(const fs::path& home) {
  return game_folder(home) / CLOUD_SHORTLISTS_UNDER_GAME;
}
fs::path currency_preferences_file(const fs::path& home) {
  return game_folder(home) / CURRENCY_PREFERENCES_UNDER_GAME;
}
fs::path language_database(const fs::path& home) {
  return home / LANG_DB_UNDER_HOME;
}

Expected<fs::path, std::string> application_data_folder(std::string_view identifier,
                                                        const Env& env) {
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
    return fs::path(*xdg) / identifier;
  if (auto home_value = env("HOME"); home_value && !home_value->empty())
    return fs::path(*home_value) / ".local/share" / identifier;
  return std::string(
      "no application-data folder: neither XDG_DATA_HOME nor HOME is set; set "
      "QUORVANE_DATA_DIR to choose one");
}

fs::path resources_folder_for(const fs::path& executable) {
  const fs::path dir = executable.parent_path();
  std::error_code ec;
  // With an error_code this overload doesn't throw: a folder that can't be examined counts as
  // absent and the installed layout is used.
  if (fs::is_directory(dir / ".." / "resources", ec))
    return (dir / ".." / "resources").lexically_normal();
  // Normalising works on the text alone: "/opt/bin/../share/quorvane" becomes
  // "/opt/share/quorvane", with no look at the disk.
  return (dir / ".." / "share" / "quorvane").lexically_normal();
}

Expected<fs::path, std::string> current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "the program's own path can't be read: " + ec.message();
  return exe;
}

fs::path worker_executable(const fs::path& resources) {
  return resources / "importer" / "run_import";
}

}  // namespace qv::host::platform_paths
