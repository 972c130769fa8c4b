/*
 * Writes a stored list out as the game's shortlist file and passes finished PNG bytes to a chosen
 * file or to the clipboard. A list export goes from the active career to the list's rows in the
 * catalog, then to the players' unique ids in the active snapshot, then to the folder under HOME,
 * and writes at the very end, so an earlier refusal leaves no file. The picture commands check the
 * bytes before they show a dialog or touch the clipboard. Dialog and clipboard work runs off the
 * calling thread while the command waits for its answer.
 */
#include "host/userdata/exports.hpp"

#include <unicode/uchar.h>

#include "common/utf8.hpp"
#include "host/core/app_handle.hpp"
#include "host/core/clipboard.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/state.hpp"
#include "host/core/task_runtime.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/fm_shortlist.hpp"
#include "host/userdata/user_sets.hpp"
#include "host/userdata/whole_file.hpp"

namespace qv::host::exports {
namespace fs = std::filesystem;
namespace {

AppError dialog_error(std::string_view message) {
  return AppError::coded(codes::DIALOG, std::string(message));
}

// Letters and digits are judged by Unicode properties, so accented letters, Arabic-Indic digits
// and signs such as a superscript two are kept, while emoji, commas and slashes are dropped.
bool kept_in_image_name(char32_t c) {
  if (c == U' ' || c == U'-' || c == U'.' || c == U'_') return true;
  const auto code_point = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(code_point)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// The list's name and its members' uids in the order they were added.
struct StoredList {
  std::string name;
  std::vector<std::string> uids;
};

Result<StoredList> read_list(AppState& state, const std::string& career,
                             const std::string& list_id) {
  auto catalog = state.catalog.lock();
  // Ownership is checked under the same lock that covers the reads below, so the list cannot
  // change between the check and the reads.
  if (Result<void> owned = userdata::owned_list(*catalog, career, list_id); !owned)
    return std::move(owned).error();
  return capture([&] {
    StoredList list;
    auto name = catalog->prepare("SELECT name FROM shortlists WHERE id = ?1");
    name.bind(1, list_id);
    if (name.step()) list.name = name.column_text(0);
    // The order comes from rowid; without the ORDER BY, SQL promises none.
    auto members = catalog->prepare(
        "SELECT player_uid FROM shortlist_members WHERE shortlist_id = ?1 ORDER BY rowid");
    members.bind(1, list_id);
    while (members.step()) list.uids.push_back(members.column_text(0));
    return list;
  });
}

// The game's unique ids of the members in the open save, in list order.
Result<std::vector<uint32_t>> unique_ids(AppState& state, const std::vector<std::string>& uids) {
  // By now read_list has returned and its catalog lock is released, which keeps the two from being
  // held together.
  return state.with_active([&](ActiveSnapshot& active) {
    return capture([&] {
      std::vector<uint32_t> ids;
      auto stmt = active.connection.prepare("SELECT unique_id FROM players WHERE uid = ?1");
      for (const std::string& uid : uids) {
        // SQLite refuses a new binding on a statement that has been stepped, so the reset must
        // come before the bind.
        stmt.reset();
        stmt.bind(1, uid);
        // A member who is absent from this save, or whose id is null or unreadable, is skipped and
        // does not fail the export. Two members with the same id both stay in the result.
        if (!stmt.step()) continue;
        const std::optional<std::string> text = stmt.column_opt_text(0);
        if (!text) continue;
        if (std::optional<uint32_t> id = fm_shortlist::unique_id(*text)) ids.push_back(*id);
      }
      return ids;
    });
  });
}

}  // namespace

Result<std::optional<fs::path>> ask_save_path(DialogFacility& dialog, SaveFileRequest request) {
  // The request is copied into the task, and the dialog is held by reference, which works because
  // the call waits for the answer.
  DialogAnswer answer =
      run_dialog(TaskRuntime::global(), [&dialog, request] { return dialog.save_file(request); });
  switch (answer.kind) {
    case DialogAnswer::Kind::cancelled:
      return std::optional<fs::path>();
    case DialogAnswer::Kind::failed:
      return dialog_error(DIALOG_FAILED_MESSAGE);
    case DialogAnswer::Kind::not_local:
      return dialog_error(NOT_WRITABLE_MESSAGE);
    case DialogAnswer::Kind::path:
      break;
  }
  // A relative path would be resolved against the process's working directory, so it is refused
  // like a location that is not local.
  if (!answer.path.is_absolute()) return dialog_error(NOT_WRITABLE_MESSAGE);
  return std::optional<fs::path>(answer.path);
}

bool acceptable_picture(std::span<const uint8_t> png) {
  // Both bounds are inclusive, so the bare 8-byte signature passes; nothing after the signature is
  // examined.
  return png.size() >= PICTURE_MIN_BYTES && png.size() <= PICTURE_MAX_BYTES &&
         has_png_signature(png);
}

std::string suggested_image_name(std::string_view name) {
  std::string kept;
  size_t count = 0;
  // The limit counts kept characters, not bytes or dropped characters.
  for (size_t at = 0; at < name.size() && count < IMAGE_NAME_MAX;) {
    const utf8::Step step = utf8::next(name, at);
    if (step.ok && kept_in_image_name(step.code_point)) {
      utf8::append(kept, step.code_point);
      ++count;
    }
    // Moves past dropped characters and malformed bytes as well; otherwise the loop would stay on
    // them.
    at += step.size;
  }
  // Trimming follows the cut, so a name can end up shorter than 80. The view points into kept,
  // which must outlive it.
  std::string_view base = text::trim_white_space(kept);
  if (base.empty()) base = "quorvane";
  return std::string(base) + ".png";
}

Result<fs::path> shortlists_folder(const Env& env) {
  const std::optional<std::string> home = platform_paths::home(env);
  if (!home || home->empty() || !fs::path(*home).is_absolute())
    return AppError::coded(codes::NO_FM_FOLDER, std::string(fm_shortlist::NO_HOME_MESSAGE));
  // Only the path is built here; whether the folder exists shows when the file is written.
  return platform_paths::cloud_shortlists_folder(*home);
}

CommandResult ExportCommands::export_fm_shortlist(AppState& state, const std::string& list_id) {
  Result<std::string> career = userdata::active_career(state);
  if (!career) return std::move(career).error();
  Result<StoredList> list = read_list(state, *career, list_id);
  if (!list) return std::move(list).error();
  Result<std::vector<uint32_t>> ids = unique_ids(state, list->uids);
  if (!ids) return std::move(ids).error();
  Result<fs::path> folder = shortlists_folder(env_);
  if (!folder) return std::move(folder).error();
  Result<fs::path> written = fm_shortlist::write(*folder, list->name, *ids);
  if (!written) return std::move(written).error();
  // The written name can differ from the list's, as "Targets 2.fmf" does when "Targets.fmf" is
  // taken. The lossy decoding is there because JSON text must be valid UTF-8.
  return Json(utf8::decode_lossy(written->filename().string()));
}

CommandResult ExportCommands::save_image(AppHandle& /*app*/, DialogFacility& dialog,
                                         const std::string& name, const Bytes& png) {
  if (!acceptable_picture(png)) return AppError::coded(codes::IMAGE, std::string(IMAGE_MESSAGE));
  Result<std::optional<fs::path>> chosen =
      ask_save_path(dialog, {"Save image", suggested_image_name(name), {{"PNG image", {"png"}}}});
  if (!chosen) return std::move(chosen).error();
  // Cancelling is an ordinary answer, false, and not an error.
  if (!*chosen) return Json(false);
  Result<void> written = whole_file::replace_chosen(**chosen, [&](int fd) {
    return whole_file::write_all(
        fd, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  });
  if (!written) return std::move(written).error();
  return Json(true);
}

CommandResult ExportCommands::copy_image(AppHandle& app, const Bytes& png) {
  if (!acceptable_picture(png)) return AppError::coded(codes::IMAGE, std::string(IMAGE_MESSAGE));
  // Shared by three outcomes: no clipboard is registered, the task ends without an answer, or the
  // clipboard refuses without a reason.
  const AppError refused = AppError::coded(codes::CLIPBOARD, std::string(CLIPBOARD_MESSAGE));
  std::shared_ptr<ImageClipboard> clipboard = app.state().try_get<ImageClipboard>();
  if (!clipboard) return refused;
  // The task borrows the picture and the clipboard pointer by reference, so the wait must stay in
  // this statement.
  Joined<ClipboardAnswer> answer =
      TaskRuntime::global().spawn_blocking([&] { return clipboard->put_png(png); }).wait();
  if (!answer) return refused;
  switch (answer->outcome) {
    case ClipboardOutcome::done:
      return Json(nullptr);
    case ClipboardOutcome::not_taken:
      // Here the clipboard's own reason reaches the caller in place of the fixed message.
      return AppError::coded(codes::CLIPBOARD, answer->why);
    case ClipboardOutcome::not_a_picture:
      return AppError::coded(codes::IMAGE, std::string(IMAGE_MESSAGE));
    case ClipboardOutcome::refused:
      break;
  }
  return refused;
}

void plug_commands(Services& services, Env env) {
  // The present service is moved into the new one as its rest before the assignment replaces it,
  // so the commands not overridden still reach it.
  services.userdata =
      std::make_shared<ExportCommands>(std::move(services.userdata), std::move(env));
}

}  // namespace qv::host::exports
