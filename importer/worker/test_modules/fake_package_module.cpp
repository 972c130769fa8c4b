// A stand-in for gamesave.so in process tests of the worker. It opens one
// kind of file only: a file that begins with FAKE_SAVE_MAGIC, read as a save
// with fixed info and one managed club; anything else is NotAGamesaveError.
// Built with QV_FAKE_PACKAGE_UNVERSIONED it reports no version, which fails
// the writer when it builds the meta record.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/module_abi.hpp"
#include "gamesave/package.hpp"
#include "testing/fake_save.hpp"

namespace {

constexpr std::string_view FAKE_SAVE_MAGIC = "QVFAKESAVE";

gamesave::SaveModule save_module;
gamesave::PersonsModule persons_module;
gamesave::PlayerScanModule player_scan_module;
gamesave::Package package;

std::unique_ptr<gamesave::Save> open_fake(const std::string& path, const gamesave::OpenOptions&) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw gamesave::NotAGamesaveError("cannot read " + path);
  std::string head(FAKE_SAVE_MAGIC.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.gcount() != static_cast<std::streamsize>(head.size()) || head != FAKE_SAVE_MAGIC)
    throw gamesave::NotAGamesaveError("not a save: the file has no save header");
  auto save = std::make_unique<qv::testing::FakeSave>();
  save->ctx.info_value = qv::testing::fake_info();
  save->managed = {{1001, "Fake Town FC", "Alex Example", 77}};
  // An empty game database: the import holds it, and its readers find nothing.
  save->ctx.set_section("game_db", {});
  return save;
}

void start() {
  save_module.open = &open_fake;
  package.save = &save_module;
  package.persons = &persons_module;
  // The helper modules bind the package's scans at start-up; the fake save
  // has no person table, so no header is ever found.
  player_scan_module.closing_person_header = [](gamesave::ByteView, int64_t, int64_t, int64_t,
                                                int64_t, std::optional<int64_t>) {
    return std::optional<gamesave::ClosingHeader>();
  };
  package.player_scan = &player_scan_module;
#ifdef QV_FAKE_PACKAGE_UNVERSIONED
  package.version_text = "";
#endif
}

}  // namespace

// The helper modules reach the package through this, as they do the real one.
gamesave::Package& gamesave::pkg() {
  return package;
}

QV_MODULE_EXPORT_WITH_START(&package, start);
