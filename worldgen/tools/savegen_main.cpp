// quorvane-savegen: builds a world from a seed and writes it as a save, its
// language database, or both.
// Exit status: 0 written, 1 the write failed, 2 bad arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "worldgen/tools/savegen_args.hpp"
#include "worldgen/world.hpp"

namespace {

// A large world spends most of its time faulting in fresh 4 KiB pages (three
// times as long as with huge pages). glibc's allocator asks for transparent
// huge pages when its tunable says so, and reads tunables only at start-up,
// so the command restarts itself once with the tunable added. The bytes
// written do not depend on it; when the restart fails the run goes on.
void restart_with_huge_pages(char** argv) {
  constexpr std::string_view tunable = "glibc.malloc.hugetlb=1";
  const char* current = std::getenv("GLIBC_TUNABLES");
  std::string value = current ? current : "";
  if (value.find(tunable) != std::string::npos) return;
  value = value.empty() ? std::string(tunable) : value + ":" + std::string(tunable);
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Still here: run without huge pages, and leave the environment as it was.
  if (current) {
    setenv("GLIBC_TUNABLES", current, 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const gamesave::tools::ParsedArgs parsed = gamesave::tools::parse_savegen_args(args);
  if (!parsed.args) {
    std::fprintf(stderr, "quorvane-savegen: %s\n%.*s", parsed.error.c_str(),
                 static_cast<int>(gamesave::tools::SAVEGEN_USAGE.size()),
                 gamesave::tools::SAVEGEN_USAGE.data());
    return 2;
  }
  const auto& a = *parsed.args;
  if (a.help) {
    std::fwrite(gamesave::tools::SAVEGEN_USAGE.data(), 1, gamesave::tools::SAVEGEN_USAGE.size(),
                stdout);
    return 0;
  }
  if (a.world.players >= 20000) restart_with_huge_pages(argv);
  try {
    const gamesave::worldgen::World world = gamesave::worldgen::build_world(a.world);
    if (!a.out.empty()) {
      gamesave::worldgen::write_world(world, a.out, a.write);
      std::printf("wrote %s: %zu players, %zu clubs, %zu staff\n", a.out.c_str(),
                  world.players.size(), world.clubs.size(), world.staff.size());
    }
    if (!a.lang_db.empty()) {
      gamesave::worldgen::write_lang_db(world, a.lang_db, a.nation_version);
      std::printf("wrote %s: %zu nations, %zu competitions\n", a.lang_db.c_str(),
                  world.nations.size(), world.competitions.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-savegen: %s\n", e.what());
    return 1;
  }
  return 0;
}
