/*
 * Carries out the update and problem report commands and connects them to the real system. An
 * update travels through PendingUpdate: check_for_update stores what it found, download_update
 * adds the archive, and install_update takes that archive, verifies and stages it, then exchanges
 * the installation and restarts. Download and install refuse when the step before has left nothing
 * for them. Feed, facility and link work runs on the blocking pool while the command waits, and
 * the catalog lock is not held during those waits.
 */
#include "host/updates/service.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "common/utf8.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/ui_settings.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/setup.hpp"
#include "host/core/state.hpp"
#include "host/core/task_runtime.hpp"
#include "host/core/white_space.hpp"
#include "host/updates/feed.hpp"
#include "host/updates/links.hpp"
#include "host/updates/report.hpp"
#include "host/updates/usage.hpp"

namespace qv::host::updates {

namespace {

// Keys in the catalog's settings. The first holds the day of the last check that sent counting
// headers and did not fail; of the second only its presence matters, and it is deleted once such a
// check is through.
constexpr std::string_view COUNTED_ON = "update_counted_on";
constexpr std::string_view FIRST_CHECK = "update_first_check";

qv::Date local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 stand for January 2025.
  return qv::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

AppError install_error(std::string message) {
  return AppError::coded(codes::UPDATE_INSTALL, std::move(message));
}

// Runs a blocking job on the blocking pool and waits for it; a job that
// died becomes `code` with the runtime's text.
template <class F>
auto blocking(std::string_view code, F&& job) -> decltype(job()) {
  // There are two layers of failure: the runtime's, when the job died, and the job's own, which is
  // inside the value handed back. The job must return a type that an AppError converts to, because
  // a dead job is reported through that type.
  auto joined = TaskRuntime::global().spawn_blocking(std::forward<F>(job)).wait();
  if (!joined) return AppError::coded(code, joined.error().text);
  return std::move(*joined);
}

}  // namespace

bool reads_as_url(std::string_view address) {
  const size_t colon = address.find("://");
  // Refusing a colon at 0 also keeps front() below from being called on an empty scheme.
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view scheme = address.substr(0, colon);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  const std::string_view rest = address.substr(colon + 3);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return false;
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and count as
  // control characters.
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

Ground system_ground(Settings settings) {
  Ground ground;
  ground.programs = std::make_shared<SystemPrograms>();
  ground.facts = std::make_shared<LinuxFacts>();
  // Must be made before the move below, which may leave settings empty.
  ground.facility = std::make_shared<HttpsUpdateFacility>(settings);
  ground.settings = std::move(settings);
  ground.today = local_today;
  ground.env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer; a variable that is set but empty is
    // still returned as an empty string.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  ground.diagnostic = [](const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
  };
  return ground;
}

CommandResult Updates::check_for_update(AppHandle& app, AppState& state, PendingUpdate& pending) {
  const std::string current = app.version();
  const Settings& settings = ground_.settings;
  // A build without a site or a key has no check: nothing is run or sent.
  if (!settings.can_self_update()) return to_json(no_update_reply(current, std::nullopt));

  qv::Date today;
  Usage counting;
  {
    // The lock covers only these reads and ends with the block, before any network work. The day
    // is taken once and used again when the count is stored, so a check that runs past midnight is
    // stored under the day its headers were worked out for.
    auto db = state.catalog.lock();
    today = ground_.today();
    auto ui = catalog::ui_settings(*db);
    // If the settings cannot be read, checking counts as switched off.
    const bool enabled = ui && ui->check_for_updates;
    std::optional<qv::Date> last;
    // A failed read and an absent value both leave `last` empty.
    if (auto counted = catalog::setting(*db, COUNTED_ON); counted && *counted)
      last = read_counted_on(**counted);
    auto mark = catalog::setting(*db, FIRST_CHECK);
    const bool first_mark = mark && mark->has_value();
    counting = usage(today, last, first_mark, enabled, current);
  }

  auto feed_job = TaskRuntime::global()
                      .spawn_blocking([settings, programs = ground_.programs, current] {
                        return fetch_feed(settings, *programs, current);
                      })
                      .wait();
  // A job that died ends the check at once. A feed that merely failed is kept, since the facility
  // may still give an answer without it.
  if (!feed_job) return AppError::coded(codes::UPDATE_CHECK, feed_job.error().text);
  Result<UpdateCheck> feed = std::move(*feed_job);

  // The facility step.
  CheckOutcome outcome;
  std::string endpoint = settings.updater_endpoint;
  // The variable replaces the endpoint only when it is valid UTF-8 and not blank. It is used as
  // given, so a space before the address makes reads_as_url refuse it.
  if (auto given = ground_.env("QUORVANE_UPDATE_MANIFEST");
      given && qv::utf8::valid(*given) && !text::trim_white_space(*given).empty())
    endpoint = *given;
  if (!reads_as_url(endpoint)) {
    outcome.kind = CheckOutcome::Kind::Failed;
    outcome.error = "bad manifest address";
  } else if (!endpoint.starts_with("https://")) {
    outcome.kind = CheckOutcome::Kind::Failed;
    outcome.error = "the manifest address must use https: " + endpoint;
  } else {
    auto checked =
        TaskRuntime::global()
            .spawn_blocking([facility = ground_.facility, endpoint, headers = counting.headers,
                             current] { return facility->check(endpoint, headers, current); })
            .wait();
    if (checked) {
      outcome = std::move(*checked);
    } else {
      outcome.kind = CheckOutcome::Kind::Failed;
      outcome.error = checked.error().text;
    }
  }

  // The facility's error goes to the diagnostic output and the feed's answer is returned in its
  // place, or the feed's error if that failed too. The day is not stored and the pending update is
  // left as it was.
  if (outcome.kind == CheckOutcome::Kind::Failed) {
    ground_.diagnostic("quorvane update check: " + outcome.error);
    if (!feed) return std::move(feed).error();
    return to_json(*feed);
  }

  // Reached only when the facility did not fail, so a failed check does not use up the day's
  // count. The results of both writes are dropped: trouble with the catalog does not change the
  // reply.
  if (!counting.headers.empty()) {
    auto db = state.catalog.lock();
    (void)catalog::set_setting(*db, COUNTED_ON, today.iso());
    (void)capture([&] {
      auto statement = db->prepare("DELETE FROM settings WHERE key = ?1");
      statement.bind(1, FIRST_CHECK);
      statement.step();
    });
  }

  if (outcome.kind == CheckOutcome::Kind::NoUpdate) {
    // Forgets an update from an earlier check, so that it is not offered for download after this
    // answer.
    pending.clear_found();
    if (feed) return to_json(*feed);
    // Without a feed, the running version is passed as the second argument too; the early return
    // for a build without a check passes nothing there.
    UpdateCheck fallback = no_update_reply(current, current);
    return to_json(fallback);
  }

  UpdateCheck reply;
  reply.current = current;
  reply.latest = outcome.update.version;
  reply.newer = true;
  // The link comes from the feed alone, so an update can be offered without one.
  reply.url = feed ? feed->url : std::nullopt;
  reply.notes = outcome.update.notes ? cut_notes(*outcome.update.notes) : std::nullopt;
  reply.can_install = true;
  // Comes last because the move empties outcome.update, from which the version and notes were read
  // above.
  pending.store_new_update(std::move(outcome.update));
  return to_json(reply);
}

CommandResult Updates::download_update(AppHandle& app, PendingUpdate& pending) {
  std::optional<FoundUpdate> found = pending.found();
  if (!found) return install_error("There's no update to download. Check again.");
  // The job may hold app by reference because wait() does not return before the job has ended.
  // Progress events are sent from the job's thread, with a null total when the size is not known.
  auto downloaded =
      TaskRuntime::global()
          .spawn_blocking([&app, facility = ground_.facility, update = *found] {
            return facility->download(update, [&app](uint64_t done, std::optional<uint64_t> total) {
              Json progress = Json::object();
              progress["done"] = done;
              progress["total"] = total ? Json(*total) : Json(nullptr);
              (void)app.emit("update-progress", progress);
            });
          })
          .wait();
  // The runtime's failure must be tested first; only then may the download's own result be looked
  // at.
  if (!downloaded)
    return install_error("The update couldn't be downloaded: " + downloaded.error().text);
  if (!*downloaded)
    return install_error("The update couldn't be downloaded: " + downloaded->error());
  pending.set_archive(std::move(**downloaded));
  return Json(nullptr);
}

CommandResult Updates::install_update(AppHandle& app, AppState& state, PendingUpdate& pending) {
  // An early refusal before any work is done. The slot can still fill afterwards, so the loop
  // below looks again under the lock.
  if (state.job.with([](const std::optional<JobHandle>& job) { return job.has_value(); }))
    return AppError::coded(codes::UPDATE_BUSY,
                           "A save is loading. Quorvane restarts once it has finished.");
  std::optional<FoundUpdate> found = pending.found();
  if (!found) return install_error("There's no update to install. Check again.");
  // Comes after the test for a found update, so that refusal leaves the archive in place. Once
  // taken, it is gone from pending, and a failure further down calls for a new download.
  std::optional<std::vector<uint8_t>> archive = pending.take_archive();
  if (!archive) return install_error("The update hasn't been downloaded yet.");
  auto failed = [](const std::string& text) {
    return install_error("The update couldn't be installed: " + text);
  };

  auto staged = TaskRuntime::global()
                    .spawn_blocking([facility = ground_.facility, update = *found,
                                     bytes = std::move(*archive)]()
                                        -> Expected<std::unique_ptr<StagedInstall>, std::string> {
                      // Staging must come after verification: bytes that do not verify are not
                      // passed to stage.
                      if (auto verified = facility->verify(update, bytes); !verified)
                        return verified.error();
                      return facility->stage(update, bytes);
                    })
                    .wait();
  if (!staged) return failed(staged.error().text);
  if (!*staged) return failed(staged->error());
  // Up to here nothing has been exchanged, so the returns above leave the running installation as
  // it was.
  std::unique_ptr<StagedInstall> install = std::move(**staged);

  // The catalog is written back before the switch; then the exchange and the
  // restart happen with the job slot held empty, so an import that began
  // after the first look ends first and none can start across the switch.
  setup::before_exit(app);
  for (;;) {
    {
      auto job = state.job.lock();
      if (!job->has_value()) {
        // A failed exchange returns at once, with no restart attempted.
        if (auto swapped = install->exchange(); !swapped) return failed(swapped.error());
        const std::filesystem::path program = install->program();
        // A refusal leads to a second exchange to undo the first. The result of that call is not
        // looked at, and the caller gets the text from restart.
        std::optional<std::string> refused = app.restart(program);
        if (!refused) return Json(nullptr);  // a restarter that returns (tests)
        (void)install->exchange();
        return failed(*refused);
      }
    }
    // Sleeps outside the block, with the lock released, so that the running job can empty its
    // slot. There is no limit on how long this goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

CommandResult Updates::open_update(const std::string& url) {
  auto safe = safe_url(ground_.settings.site_host, url);
  // A refused link starts no program, and the job below gets the checked copy, not the caller's
  // text.
  if (!safe) return AppError::coded(codes::UPDATE_CHECK, "That isn't a Quorvane download link");
  auto opened =
      blocking(codes::UPDATE_CHECK, [programs = ground_.programs, link = *safe]() -> Result<void> {
        return programs->open_link(link);
      });
  if (!opened) return std::move(opened).error();
  return Json(nullptr);
}

CommandResult Updates::report_problem(AppHandle& app, const std::string& details) {
  // Holding `this` is sound because blocking waits for the job. The version is read on the calling
  // thread, before the job starts.
  auto reported = blocking(codes::UPDATE_CHECK, [this, version = app.version(), details] {
    return report::report_problem(ground_.settings, *ground_.programs, *ground_.facts, version,
                                  details);
  });
  if (!reported) return std::move(reported).error();
  return Json(nullptr);
}

void plug_commands(Services& services, Settings settings) {
  // One object serves both roles, so the update commands and the problem report share the same
  // settings and programs.
  auto updates = std::make_shared<Updates>(system_ground(std::move(settings)));
  services.updates = updates;
  services.problem_report = updates;
}

}  // namespace qv::host::updates
