/*
 * Reads the whole work list from the catalog, then hands each row to the recording service in list
 * order. A failure to read the list ends the run, while a failure on one item costs one line on
 * the stream and the loop goes on.
 */
#include "host/core/history_backfill.hpp"

#include <cerrno>
#include <utility>
#include <vector>

namespace qv::host::history {

namespace fs = std::filesystem;

Result<SnapshotFileRow> snapshot_file_row(const qv::sqlite::Statement& row) {
  return capture([&] {
    std::string texts[2];
    for (int column : {0, 1}) {
      const std::optional<std::string_view> text = row.column_text_or_null(column);
      // A NULL arrives as an empty optional, so it is thrown here by hand; capture turns the throw
      // into an error Result.
      if (!text)
        throw qv::sqlite::SqliteError("column " + row.column_name(column) +
                                      " of a snapshots row is NULL, not text");
      texts[column] = *text;
    }
    return SnapshotFileRow{std::move(texts[0]), std::move(texts[1])};
  });
}

namespace {

// The statement goes out of scope before the list is used, so the query is not open while
// recordings use the same connection.
Result<std::vector<SnapshotFileRow>> read_work_list(qv::sqlite::Connection& catalog) {
  return capture([&]() -> Result<std::vector<SnapshotFileRow>> {
    std::vector<SnapshotFileRow> items;
    auto stmt = catalog.prepare(WORK_LIST_SQL);
    while (stmt.step()) {
      Result<SnapshotFileRow> item = snapshot_file_row(stmt);
      // One bad row discards the rows already read, so nothing is recorded from a partly readable
      // list.
      if (!item) return std::move(item).error();
      items.push_back(std::move(*item));
    }
    return items;
  });
}

}  // namespace

void backfill(const fs::path& data_folder, const BackfillServices& services, std::ostream& err) {
  Result<qv::sqlite::Connection> catalog = services.catalog_open(data_folder / "catalog.sqlite");
  if (!catalog) return;

  Result<std::vector<SnapshotFileRow>> work = read_work_list(*catalog);
  if (!work) {
    // Joined into one string first, so the line reaches the stream in a single insertion.
    err << ("quorvane history backfill: " + work.error().text() + "\n") << std::flush;
    return;
  }

  const fs::path snapshots = data_folder / "snapshots";
  for (const SnapshotFileRow& item : *work) {
    const fs::path file = snapshots / item.file;
    // Recording attaches the file; a missing one would be created empty.
    std::error_code ec;
    // A failed existence check passes on its own error from ec; a plain absence leaves ec clear
    // and becomes no_such_file_or_directory.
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
