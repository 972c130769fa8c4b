// The restart after an update: the process becomes the given program in
// place, with the same process id, the arguments it was started with and the
// environment it was started with.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host::gtk {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(Restart, TheProcessBecomesTheProgramWithItsArgumentsAndEnvironment) {
  const fs::path folder = fs::temp_directory_path() / ("qv-restart-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path program = folder / "new-version";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\n"
           << "echo $$ > '" << (folder / "pid").string() << "'\n"
           << "cat /proc/$$/environ > '" << (folder / "environ").string() << "'\n"
           << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << (folder / "args").string()
           << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);

  const std::string own_args = file_text("/proc/self/cmdline");
  const std::string own_env = file_text("/proc/self/environ");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GtkAppHandle app;
    (void)app.restart(program);
    ::_exit(99);  // the restart did not happen
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::stoi(file_text(folder / "pid")), child);
  EXPECT_EQ(file_text(folder / "environ"), own_env);
  // The script's own arguments: everything after the program's name.
  EXPECT_EQ(file_text(folder / "args"), own_args.substr(own_args.find('\0') + 1));

  // A program that can't be started: the reason comes back.
  GtkAppHandle app;
  auto refused = app.restart(folder / "missing");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("couldn't be started"), std::string::npos) << *refused;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::host::gtk
