/*
 * Records history for the snapshots on the catalog's work list, one by one over a single
 * connection. The list is read to its end first, so its statement is finished before any recording
 * uses that connection. A snapshot that fails is reported to err and the loop goes on.
 */
#include "host/shell/history_backfill.hpp"

#include <cerrno>
#include <utility>
#include <vector>

namespace qv::host::history {

namespace fs = std::filesystem;

namespace {

struct WorkItem {
  std::string id;
  std::string file;
};

// capture turns a throw into an error result, so one bad row fails the whole list and nothing is
// recorded.
Result<std::vector<WorkItem>> read_work_list(qv::sqlite::Connection& catalog) {
  return capture([&] {
    std::vector<WorkItem> items;
    auto stmt = catalog.prepare(WORK_LIST_SQL);
    while (stmt.step()) {
      // A row whose id or file is not text can't be read as a work item.
      for (int column : {0, 1})
        if (stmt.is_null(column))
          throw qv::sqlite::SqliteError("column " + stmt.column_name(column) +
                                        " of a snapshots row is NULL, not text");
      items.push_back({stmt.column_text(0), stmt.column_text(1)});
    }
    return items;
  });
}

}  // namespace

void backfill(const fs::path& data_folder, const BackfillServices& services, std::ostream& err) {
  Result<qv::sqlite::Connection> catalog = services.catalog_open(data_folder / "catalog.sqlite");
  // A catalog that does not open ends the run without a message, unlike an unreadable list.
  if (!catalog) return;

  Result<std::vector<WorkItem>> work = read_work_list(*catalog);
  if (!work) {
    err << ("quorvane history backfill: " + work.error().text() + "\n") << std::flush;
    return;
  }

  const fs::path snapshots = data_folder / "snapshots";
  for (const WorkItem& item : *work) {
    const fs::path file = snapshots / item.file;
    // Recording attaches the file; a missing one would be created empty.
    std::error_code ec;
    // A plainly missing file leaves ec clear and gets the no-such-file error; other failures keep
    // their own code.
    Result<int64_t> recorded =
        fs::exists(file, ec) && !ec
            ? services.history_record(*catalog, item.id, file)
            : Result<int64_t>(
                  AppError(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    if (!recorded)
      err << ("quorvane history backfill " + item.id + ": " + recorded.error().text() + "\n")
          << std::flush;
  }
  (void)capture([&] { catalog->close(); });
}

}  // namespace qv::host::history
