// The exports that hand something out of the host: a list as the game's
// shortlist file (export_fm_shortlist), and a picture the page has drawn,
// saved to a file the user chooses (save_image) or put on the clipboard
// (copy_image). The host never draws, decodes or re-encodes a picture: it
// checks its length and signature and passes the bytes on. The whole-search
// exports stand on the player search, above this area.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/dialogs.hpp"
#include "host/core/environment.hpp"
#include "host/core/services/services.hpp"

namespace qv::host::exports {

inline constexpr std::string_view DIALOG_FAILED_MESSAGE = "The save dialog closed unexpectedly";
inline constexpr std::string_view NOT_WRITABLE_MESSAGE = "That location cannot be written";
inline constexpr std::string_view IMAGE_MESSAGE = "That image couldn't be made";
inline constexpr std::string_view CLIPBOARD_MESSAGE = "The image couldn't be copied";
inline constexpr size_t PICTURE_MIN_BYTES = 8;
inline constexpr size_t PICTURE_MAX_BYTES = 20000000;
inline constexpr size_t IMAGE_NAME_MAX = 80;

// Shows a save dialog from the blocking pool and waits: the chosen absolute
// local path, nothing when cancelled, or DIALOG.
Result<std::optional<std::filesystem::path>> ask_save_path(DialogFacility& dialog,
                                                           SaveFileRequest request);

// Whether the bytes may be a PNG picture: 8 to 20,000,000 bytes that begin
// with the PNG signature.
bool acceptable_picture(std::span<const uint8_t> png);

// The suggested file name of a picture: the name's letters and digits (by
// Unicode's properties), spaces, hyphens, full stops and underscores, at most
// 80 of them, trimmed, then ".png"; "quorvane.png" when none are left.
std::string suggested_image_name(std::string_view name);

// The game's shortlists folder under HOME, or NO_FM_FOLDER when HOME is
// unset, empty or not absolute.
Result<std::filesystem::path> shortlists_folder(const Env& env);

class ExportCommands : public UserDataServiceForward {
 public:
  ExportCommands(std::shared_ptr<UserDataService> rest, Env env)
      : UserDataServiceForward(std::move(rest)), env_(std::move(env)) {}

  CommandResult export_fm_shortlist(AppState& state, const std::string& list_id) override;
  CommandResult save_image(AppHandle& app, DialogFacility& dialog, const std::string& name,
                           const Bytes& png) override;
  CommandResult copy_image(AppHandle& app, const Bytes& png) override;

 private:
  Env env_;
};

// Serves the three commands in front of services.userdata; HOME is read
// from `env` at each export.
void plug_commands(Services& services, Env env = process_env());

}  // namespace qv::host::exports
