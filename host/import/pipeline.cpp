/*
 * Turns a save file into an active catalog snapshot: it copies the save, hashes the copy, then
 * either reuses an intact snapshot of the same content or has a worker process import it into a
 * staging file that is post-processed and committed. run() drives one Pipeline over a JobContext,
 * relying on the paths, source names and start time that derive() fills in. The hash and the
 * worker's summary travel as arguments, while the first fingerprint, the row to replace and the
 * pruned file names are shared members. Up to the commit, a failing step ends the run with its
 * error; after it, failures are logged or ignored, because the snapshot already exists.
 */
#include "host/import/pipeline.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/catalog/ui_settings.hpp"
#include "host/core/child_process.hpp"
#include "host/core/connection.hpp"
#include "host/core/uuid.hpp"
#include "host/import/postprocess.hpp"
#include "host/import/worker.hpp"

namespace qv::host::import {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr std::string_view SOURCE_CHANGED_MESSAGE =
    "The save changed while it was being copied. Wait for Football Manager to finish saving, "
    "then try again.";

namespace {

// One MiB, used both for hashing and for the fallback copy. In hash() it also sets how much can be
// read between two looks at the cancel flag.
constexpr size_t HASH_CHUNK = 1 << 20;

// The FILE error of a source that is not a regular file (nor a link to one).
class NotRegularCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "copy"; }
  std::string message(int) const override {
    return "the save is neither a regular file nor a symbolic link to one";
  }
};

AppError not_regular_file() {
  // An error_code keeps a pointer to its category, so the category has to outlive every error made
  // here. The static also gives them one address, which is what category comparison uses.
  static const NotRegularCategory category;
  // The value must be nonzero, as an error_code of 0 tests as no error.
  return AppError(std::error_code(1, category));
}

struct Fingerprint {
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Fingerprint&) const = default;
};

// stat follows symbolic links, so a linked save is described by its target. A modification time
// before 1970 leaves mtime_ns at 0.
Result<Fingerprint> fingerprint(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return AppError::file(errno);
  Fingerprint out;
  out.size = static_cast<int64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0) {
    constexpr int64_t NS = 1'000'000'000;
    // Checks before multiplying, since signed overflow is undefined. With 0 extra nanoseconds the
    // largest accepted second is 9223372036; with 900000000 it drops to 9223372035, because the
    // sum would no longer fit in 64 bits.
    if (st.st_mtim.tv_sec > (std::numeric_limits<int64_t>::max() - st.st_mtim.tv_nsec) / NS)
      return AppError::file(EOVERFLOW);
    out.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * NS + st.st_mtim.tv_nsec;
  }
  return out;
}

// Writes the rest of `in` into `out` by data copy (copy_file_range, or plain
// reads and writes where the kernel can't between these two files).
Result<void> copy_data(int in, int out) {
  bool ranged = true;
  std::vector<char> buffer;
  for (;;) {
    if (ranged) {
      // Null offsets make the kernel advance both descriptors' own positions. That lets the read
      // and write fallback continue where a partial ranged copy stopped, without seeking.
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      // These four errors mean the call can't serve this pair of files, so the loop changes method
      // for good. Anything else, such as a full disk, is a real failure and is returned.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return AppError::file(errno);
      ranged = false;
      buffer.resize(HASH_CHUNK);
    }
    ssize_t n = read_some(in, buffer.data(), buffer.size());
    if (n < 0) return AppError::file(errno);
    if (n == 0) return {};
    // write may accept less than it was given. If 1048576 bytes were read and 4096 written, the
    // next pass writes the remaining 1044480 from offset 4096.
    for (ssize_t written = 0; written < n;) {
      ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return AppError::file(errno);
      written += w;
    }
  }
}

// A copy-on-write clone where the file system supports it, else a data copy.
Result<void> copy_save(const fs::path& from, const fs::path& to) {
  // Non-blocking, so a named pipe is refused below instead of waited on.
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return AppError::file(errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return AppError::file(errno);
  // Tests the open descriptor rather than the path, so the file that was checked is the one that
  // gets copied even if the path is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) return not_regular_file();
  int flags = ::fcntl(in.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);

  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return AppError::file(errno);
  // Any clone failure leads to the data copy, whatever its errno; if the cause was a real I/O
  // problem, the copy reports it.
  if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
    Result<void> copied = copy_data(in.get(), out.get());
    if (!copied) return copied;
  }
  // Closed by hand because some file systems report a failed write only at close, and a destructor
  // could not return that error. release() gives up ownership first, so the descriptor is not
  // closed twice.
  if (::close(out.release()) != 0) return AppError::file(errno);
  return {};
}

// Lets a unique_ptr own the OpenSSL context, so each early return in hash() frees it.
struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string hex(const unsigned char* bytes, size_t size) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High four bits first: byte 0xa7 becomes "a7". A 32-byte SHA-256 digest thus gives 64
    // lowercase characters.
    out.push_back(DIGITS[bytes[i] >> 4]);
    out.push_back(DIGITS[bytes[i] & 0x0f]);
  }
  return out;
}

AppError cancelled() {
  return AppError::coded(codes::CANCELLED, std::string(CANCELLED_MESSAGE));
}

// Deletes a file, ignoring every failure (a missing file included).
void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// Guards names from the catalog before they are joined to the snapshots directory for reading or
// deletion. "../x" would leave the directory, and "/x" would replace it altogether in a path join.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Whether a snapshot file opens as a database with a players table and passes
// SQLite's quick check (every page and index entry readable and well-formed);
// a truncated, zeroed or overwritten file does not.
bool snapshot_intact(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  Result<qv::sqlite::Connection> db = open_snapshot_read_only(file);
  if (!db) return false;
  Result<bool> intact = capture([&] {
    auto players =
        db->prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'players'");
    if (!players.step() || players.column_int(0) != 1) return false;
    // The limit of 1 stops the check at the first problem found; a sound database yields a single
    // row reading "ok".
    auto check = db->prepare("PRAGMA quick_check(1)");
    return check.step() && !check.is_null(0) && check.column_text(0) == "ok";
  });
  // A failed Result from the queries counts as damage, so the caller imports again instead of
  // failing the job.
  return intact && *intact;
}

// Holds the state of a single run. It keeps a reference to the job, which must outlive it.
class Pipeline {
 public:
  explicit Pipeline(JobContext& job) : job_(job), events_(job.events()) {}

  Result<RunOutcome> run();

 private:
  // Records the time since the job started, not the length of the step: entries of 2.0 and then
  // 5.0 mean the second step took 3.0 seconds. The entry is stored before the checkpoint hook
  // runs.
  void step(std::string label) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job_.started).count();
    job_.timings.emplace_back(label, seconds > 0 ? seconds : 0.0);
    checkpoint(label);
  }
  void checkpoint(std::string_view point) const {
    if (job_.config->checkpoint) job_.config->checkpoint(point);
  }
  std::ostream& diagnostics() const { return job_.diagnostics(); }

  Result<std::string> hash();
  Result<Json> run_worker_step(const std::string& sha256);
  Result<void> post_process();
  Result<RunOutcome> commit(const std::string& sha256, const Json& summary);
  void after_commit(qv::sqlite::Connection& db, const std::string& id, const fs::path& file,
                    const std::optional<std::string>& previous);

  JobContext& job_;
  EventContext events_;
  // The save's size and time before copying. The catalog gets its modification time from here, so
  // it describes the state that was copied.
  Fingerprint first_;
  // A found snapshot of the same content that must be replaced: its row goes
  // in the commit, its file after it.
  std::optional<catalog::SnapshotInfo> replaced_;
  std::vector<std::string> pruned_;  // files of the rows the commit pruned
};

Result<RunOutcome> Pipeline::run() {
  // Copying.
  ImportEvent copying = events_.running("copying");
  copying.source_name = job_.source_name;
  events_.emit(std::move(copying));
  // Taken before the first byte is read and compared with a second one after the last. A write in
  // between that alters size or modification time ends the run as SOURCE_CHANGED.
  Result<Fingerprint> before = fingerprint(job_.save);
  if (!before) return std::move(before).error();
  first_ = *before;
  if (Result<void> copied = copy_save(job_.save, job_.work_copy); !copied)
    return std::move(copied).error();
  checkpoint("copied");
  Result<Fingerprint> after = fingerprint(job_.save);
  if (!after) return std::move(after).error();
  if (!(*after == first_))
    return AppError::coded(codes::SOURCE_CHANGED, std::string(SOURCE_CHANGED_MESSAGE));
  step("copy");

  // Hashing.
  events_.emit(events_.running("hashing"));
  Result<std::string> sha256 = hash();
  if (!sha256) return std::move(sha256).error();
  step("fingerprint");

  // Lookup and duplicate. A current snapshot whose file is gone or damaged is
  // imported again, as a stale one is: making it active would leave a
  // snapshot nothing can read. Its file is checked without the catalog lock
  // (a large one takes a moment), so the row is then looked up once more.
  Result<std::optional<catalog::SnapshotInfo>> found = [&] {
    // The lock lives only as long as this lambda, so it is released before the file check below.
    auto db = job_.state->catalog.lock();
    return catalog::find_by_hash(*db, *sha256);
  }();
  if (!found) return std::move(found).error();
  // The order matters: the name is vetted before it is joined to a path, and the costly database
  // check comes last, for rows that passed the rest.
  if (*found && !(*found)->stale && plain_file_name((*found)->file) &&
      snapshot_intact(job_.state->paths.snapshots / (*found)->file)) {
    auto db = job_.state->catalog.lock();
    Result<std::optional<catalog::SnapshotInfo>> still = catalog::find_by_hash(*db, *sha256);
    if (!still) return std::move(still).error();
    // The same id means the checked file still belongs to the current row. Otherwise the newer
    // lookup, possibly empty, takes the place of the old one and the import goes on.
    if (*still && (*still)->id == (*found)->id) {
      Result<void> touched =
          catalog::touch_source(*db, (*found)->id, job_.source_path, first_.mtime_ns, first_.size);
      if (!touched) return std::move(touched).error();
      if (Result<void> active = catalog::set_active(*db, (*found)->id); !active)
        return std::move(active).error();
      // True marks a reused snapshot; commit() returns false for a newly imported one.
      return RunOutcome{(*found)->id, true};
    }
    found = std::move(still);
  }
  if (*found) replaced_ = std::move(**found);

  Result<Json> summary = run_worker_step(*sha256);
  if (!summary) return std::move(summary).error();
  step("importer done");

  if (Result<void> processed = post_process(); !processed) return std::move(processed).error();
  return commit(*sha256, *summary);
}

// Hashes the work copy, not the save, so the digest belongs to the very bytes the worker is given,
// whatever happens to the save later.
Result<std::string> Pipeline::hash() {
  Fd in(::open(job_.work_copy.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return AppError::file(errno);
  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return AppError::file(ENOMEM);
  std::vector<unsigned char> buffer(HASH_CHUNK, 0);
  for (;;) {
    // Polled before each read, so a cancel takes effect after at most one more chunk.
    if (job_.cancel->load()) return cancelled();
    ssize_t n = read_some(in.get(), buffer.data(), buffer.size());
    if (n < 0) return AppError::file(errno);
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    checkpoint("hash chunk");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return AppError::file(EIO);
  return hex(digest, size);
}

Result<Json> Pipeline::run_worker_step(const std::string& sha256) {
  Result<WorkerCommand> command = worker_command(*job_.app, job_.config->env);
  if (!command) return std::move(command).error();
  checkpoint("worker start");
  // The last argument lets the worker's progress labels enter the same timing list as the
  // pipeline's own steps.
  Result<WorkerOutcome> outcome =
      run_worker(*command, import_arguments(job_.work_copy, job_.staging, sha256), *job_.worker,
                 *job_.cancel, events_, [this](std::string label) { step(std::move(label)); });
  if (!outcome) return std::move(outcome).error();
  // Catches a cancel that arrived while the worker was finishing. The pipeline does not read the
  // flag itself after this, so post-processing and commit run on.
  if (job_.cancel->load()) return cancelled();
  return worker_result(std::move(*outcome), diagnostics());
}

Result<void> Pipeline::post_process() {
  double progress = -1.0;
  Result<void> processed = post_process_staging(
      job_.staging, progress, events_, job_.config->models,
      [this](const std::optional<valuation::Report>& report) {
        // An empty report is not an error: it means there were too few known values to train on,
        // and the step is still recorded.
        if (report)
          diagnostics() << fmt::format("quorvane valuation: {} estimated, typical error x{:.2f}\n",
                                       report->estimated, report->median_factor);
        else
          diagnostics() << "quorvane valuation: too few known values to train\n";
        step("value estimates, labels and outlook");
      });
  if (!processed) return processed;
  step("finishing (indexes, club figures)");
  return {};
}

Result<RunOutcome> Pipeline::commit(const std::string& sha256, const Json& summary) {
  events_.emit(events_.running("committing"));
  const std::string id = random_uuid();
  const std::string name = id + ".sqlite";
  const fs::path file = job_.state->paths.snapshots / name;
  std::error_code ec;
  // The file moves before the catalog is touched because the assign stage below is given its final
  // path. A failed rename leaves nothing to clean up, so it returns without fail().
  fs::rename(job_.staging, file, ec);
  if (ec) return AppError(ec);
  checkpoint("renamed");
  // From here a failure deletes the file again: no snapshot file is left
  // without its catalog row.
  auto fail = [&](AppError error) -> Result<RunOutcome> {
    remove_quietly(file);
    return error;
  };
  // Supplies the size for the row. The modification time comes from first_ instead, since the
  // copy's own time only tells when it was made.
  Result<Fingerprint> copy = fingerprint(job_.work_copy);
  if (!copy) return fail(std::move(copy).error());

  // Held until this function returns, because after_commit() goes on using the connection.
  auto db = job_.state->catalog.lock();
  std::optional<std::string> previous;
  Result<void> committed = [&]() -> Result<void> {
    return capture([&]() -> Result<void> {
      qv::sqlite::Transaction tx(*db, "BEGIN DEFERRED");
      if (replaced_)
        if (Result<void> removed = catalog::remove(*db, replaced_->id); !removed) return removed;
      catalog::NewSnapshot row{id,      name,       job_.source_name, sha256, job_.source_path,
                               summary, copy->size, first_.mtime_ns};
      if (Result<void> inserted = catalog::insert(*db, row); !inserted) return inserted;
      if (Result<void> assigned =
              job_.config->stages.assign(*db, id, summary, file, job_.state->paths.snapshots);
          !assigned)
        return assigned;
      // Looked up before pruning, which may drop that row. Its file stays on disk until the end of
      // after_commit(), so last season's figures can still be read from it.
      Result<std::optional<std::string>> found = catalog::previous_of_career(*db, id);
      if (!found) return std::move(found).error();
      previous = std::move(*found);
      if (Result<void> active = catalog::set_active(*db, id); !active) return active;
      Result<std::vector<std::string>> pruned =
          catalog::prune(*db, job_.source_path, catalog::snapshots_kept(*db));
      if (!pruned) return std::move(pruned).error();
      tx.commit();
      // Set only once the transaction has committed, so a failed commit never leads to deleting
      // files whose rows remain.
      pruned_ = std::move(*pruned);
      return {};
    });
  }();
  if (!committed) return fail(std::move(committed).error());

  after_commit(*db, id, file, previous);
  return RunOutcome{id, false};
}

// Returns nothing because the snapshot is already committed and a failure here must not undo it.
// File deletion comes last: the previous snapshot read for the last season step may be among the
// pruned ones.
void Pipeline::after_commit(qv::sqlite::Connection& db, const std::string& id, const fs::path& file,
                            const std::optional<std::string>& previous) {
  const Stages& stages = job_.config->stages;
  step("commit");

  // Has three outcomes: an error is logged, an empty value prints nothing, and a present count is
  // printed even when it is 0.
  Result<std::optional<int64_t>> history = stages.history(db, id, file);
  if (!history)
    diagnostics() << "quorvane history failed: " << history.error().text() << "\n";
  else if (*history)
    diagnostics() << "quorvane history: " << **history << " player changes recorded\n";
  step("history");

  // Only an existing file is handed on: attaching a missing path would create
  // an empty database there.
  std::optional<fs::path> previous_file;
  if (previous && plain_file_name(*previous)) {
    fs::path candidate = job_.state->paths.snapshots / *previous;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) previous_file = candidate;
  }
  // Called even without a previous file, in which case the path is empty.
  Result<int64_t> carried = stages.carry_last_season(file, previous_file);
  if (!carried)
    diagnostics() << "quorvane last season failed: " << carried.error().text() << "\n";
  else if (*carried != 0)
    diagnostics() << "quorvane stats: " << *carried
                  << " players' seasons ended since the last load\n";
  step("last season");

  std::string timings;
  try {
    Json list = Json::array();
    // Builds pairs such as [["copy",0.8],["fingerprint",1.5]]. dump() throws on a label that is
    // not valid UTF-8; the timings are then stored as empty text.
    for (const auto& [label, seconds] : job_.timings) list.push_back(Json::array({label, seconds}));
    timings = list.dump();
  } catch (const nlohmann::json::exception&) {
    timings.clear();
  }
  diagnostics() << "quorvane load timings: " << timings << "\n" << std::flush;
  (void)capture([&] {
    // A separate connection to the snapshot file, not the catalog. The result is dropped, so
    // failing to store the timings costs nothing else.
    qv::sqlite::Connection snapshot(file.string(), qv::sqlite::Connection::Mode::ReadWrite,
                                    qv::sqlite::Connection::Threads::OneThread);
    apply_busy_timeout(snapshot);
    auto stmt =
        snapshot.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('load_timings', ?1)");
    stmt.bind(1, timings);
    stmt.run();
  });

  for (const std::string& name : pruned_)
    if (plain_file_name(name)) remove_quietly(job_.state->paths.snapshots / name);
  if (replaced_ && plain_file_name(replaced_->file))
    remove_quietly(job_.state->paths.snapshots / replaced_->file);
}

}  // namespace

// Trailing slashes go first because filename() of "saves/a.fm/" is empty, while "saves/a.fm" gives
// "a.fm". The names "." and ".." yield an empty name.
std::string source_name_of(const fs::path& save) {
  std::string text = save.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::string name = fs::path(text).filename().string();
  if (name == "." || name == ".." || name == "/") return "";
  return qv::utf8::decode_lossy(name);
}

void JobContext::derive() {
  source_name = source_name_of(save);
  // A text form for the catalog. Linux paths are arbitrary bytes and lossy decoding may alter
  // them, so the file itself is opened through save.
  source_path = qv::utf8::decode_lossy(save.string());
  work_copy = state->paths.work_copy(job_id);
  staging = state->paths.staging(job_id);
  // The zero point for every time step() records; the list is cleared with it so entries from
  // different starts do not mix.
  started = std::chrono::steady_clock::now();
  timings.clear();
}

std::ostream& JobContext::diagnostics() const {
  return config && config->diagnostics ? *config->diagnostics : std::cerr;
}

Result<RunOutcome> run(JobContext& job) {
  // A fresh Pipeline for each call, so no row to replace or pruned names carry over from an
  // earlier run.
  return Pipeline(job).run();
}

}  // namespace qv::host::import
