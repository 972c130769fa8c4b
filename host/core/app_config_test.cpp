/*
 * Checks the compiled-in configuration in two ways. The first tests read the constants and icons
 * built into this binary and compare them with literal values. The generation tests instead write
 * an altered app.json to a temporary folder, run the real CMake macros on it in a child process,
 * and inspect the exit status, log and generated header. They need cmake on the PATH and the
 * source tree at QV_SOURCE_DIR.
 */
#include "host/core/app_config.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qv {
namespace {

TEST(AppConfig, VersionAndIdentity) {
  EXPECT_EQ(config::VERSION, "1.5.3");
  EXPECT_EQ(config::VERSION_MAJOR, 1);
  EXPECT_EQ(config::VERSION_MINOR, 5);
  EXPECT_EQ(config::VERSION_PATCH, 3);
  // The build system's macro and the generated constant must agree on the version.
  EXPECT_STREQ(QV_PROJECT_VERSION, "1.5.3");
  EXPECT_EQ(config::NAME, "Quorvane");
  EXPECT_EQ(config::PACKAGE_NAME, "quorvane");
  EXPECT_EQ(config::PACKAGE_AUTHORS, "");
  EXPECT_EQ(config::IDENTIFIER, "app.quorvane.desktop");
  EXPECT_NE(config::FORMER_IDENTIFIER, config::IDENTIFIER);
  EXPECT_EQ(config::IMPORTER_VERSION, "0.41.5");
  EXPECT_EQ(config::SCHEMA_VERSION, 34);
  EXPECT_EQ(config::PACKAGE_DESCRIPTION, "Quorvane: a read-only FM27 scouting app for Linux");
  EXPECT_EQ(config::PACKAGE_DESCRIPTION.size(), 49u);
}

TEST(AppConfig, PolicyOfFourDirectives) {
  EXPECT_EQ(config::POLICY,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'none'");
}

TEST(AppConfig, MainWindow) {
  EXPECT_EQ(config::WINDOW_LABEL, "main");
  EXPECT_EQ(config::WINDOW_TITLE, "Quorvane");
  EXPECT_EQ(config::WINDOW_WIDTH, 1440);
  EXPECT_EQ(config::WINDOW_HEIGHT, 900);
  EXPECT_EQ(config::WINDOW_MIN_WIDTH, 1024);
  EXPECT_EQ(config::WINDOW_MIN_HEIGHT, 640);
  EXPECT_FALSE(config::WINDOW_HAS_MAXIMUM);
}

TEST(AppConfig, SiteAddressesComeFromTheSiteHost) {
  const nlohmann::ordered_json updater = config::updater_settings();
  ASSERT_EQ(updater.size(), 2u);
  // ordered_json keeps insertion order, so this fixes endpoints as the first key.
  EXPECT_EQ(updater.begin().key(), "endpoints");
  EXPECT_EQ(updater["pubkey"], std::string(config::UPDATER_PUBKEY));
  EXPECT_EQ(updater["endpoints"].size(), config::HAS_SITE ? 1u : 0u);
  // Handles builds with and without a site host, since which one applies is decided at configure
  // time.
  if (config::SITE_HOST.empty()) {
    EXPECT_FALSE(config::HAS_SITE);
    EXPECT_EQ(config::UPDATER_ENDPOINT, "");
    EXPECT_EQ(config::FEED_URL, "");
  } else {
    EXPECT_EQ(config::UPDATER_ENDPOINT,
              "https://" + std::string(config::SITE_HOST) + "/update.json");
    EXPECT_EQ(config::FEED_URL, "https://" + std::string(config::SITE_HOST) + "/latest.json");
  }
}

TEST(AppConfig, Icons) {
  EXPECT_EQ(host::icons::default_window_icon_rgba().size(), 4096u);
  auto lens = host::icons::lens_icon_png();
  ASSERT_GT(lens.size(), 24u);
  // A PNG signature opens with a non-ASCII byte, so the letters start at index 1.
  EXPECT_EQ(lens[1], 'P');
  // IHDR: width and height 512, 8 bits, RGBA (colour type 6).
  auto be32 = [&](size_t at) {
    return (uint32_t{lens[at]} << 24) | (uint32_t{lens[at + 1]} << 16) |
           (uint32_t{lens[at + 2]} << 8) | lens[at + 3];
  };
  EXPECT_EQ(be32(16), 512u);
  EXPECT_EQ(be32(20), 512u);
  EXPECT_EQ(lens[24], 8);
  EXPECT_EQ(lens[25], 6);
}

// Configures a copy of the generation step (cmake/AppConfig.cmake) with a
// changed app.json, in script mode: the real configure runs the same macro.
struct ConfigureRun {
  int status;
  std::string output;
};

// Runs the generation step on app.json with three values replaced, and returns the exit status
// with the log and generated header joined into one text. An empty site_host stands for a build
// without a site.
ConfigureRun configure_with(const std::string& version, const std::string& dev_url,
                            const std::string& site_host = "") {
  namespace fs = std::filesystem;
  // One folder per process and run: ctest runs the cases side by side.
  static int runs = 0;
  const fs::path dir =
      fs::path(testing::TempDir()) /
      ("qv_app_config_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
  fs::create_directories(dir);
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/config/app.json");
  std::string json((std::istreambuf_iterator<char>(in)), {});
  // Expects the key written exactly as "key": "value" with one space, and swaps the text between
  // the value's quotes at the first match.
  auto replace = [&](const std::string& key, const std::string& value) {
    const std::string needle = "\"" + key + "\": \"";
    const size_t at = json.find(needle);
    const size_t end = json.find('"', at + needle.size());
    json.replace(at + needle.size(), end - at - needle.size(), value);
  };
  replace("version", version);
  replace("devUrl", dev_url);
  replace("siteHost", site_host);
  // The temporary stream closes at the end of the statement, so the file is fully written before
  // cmake reads it.
  std::ofstream(dir / "app.json") << json;
  std::ofstream(dir / "run.cmake")
      << "cmake_minimum_required(VERSION 3.25)\n"
      << "include(\"" << QV_SOURCE_DIR << "/cmake/AppConfig.cmake\")\n"
      << "qv_read_app_config(\"" << (dir / "app.json").string() << "\")\n"
      << "qv_write_app_config_header(\"" << (dir / "out.hpp").string() << "\")\n"
      << "qv_web_build_arguments(web_args /page/dist)\n"
      << "message(STATUS \"page build: ${web_args}\")\n"
      << "message(STATUS \"project version ${QV_VERSION_CORE}\")\n";
  // Both output streams go to the log, so error messages are captured along with the status lines.
  const std::string command =
      "cmake -P \"" + (dir / "run.cmake").string() + "\" > \"" + (dir / "log").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(dir / "log");
  ConfigureRun run{status, std::string((std::istreambuf_iterator<char>(log)), {})};
  // After a failed configure there may be no header; an unopened stream then simply adds nothing.
  std::ifstream header(dir / "out.hpp");
  run.output += std::string((std::istreambuf_iterator<char>(header)), {});
  fs::remove_all(dir);
  return run;
}

// Accepts a pre-release with build metadata; refuses a missing patch number, a leading zero, a
// non-URL and a port above 65535.
TEST(AppConfigGeneration, ABadVersionOrDevelopmentAddressFailsTheConfigure) {
  struct Case {
    std::string version, dev_url;
    bool ok;
  } cases[] = {
      {"1.5.3", "http://127.0.0.1:1420/", true},
      {"1.5.3-beta.1+build.7", "http://localhost:1420/", true},
      {"1.5", "http://127.0.0.1:1420/", false},
      {"x", "http://127.0.0.1:1420/", false},
      {"01.5.3", "http://127.0.0.1:1420/", false},
      {"1.5.3", "not an address", false},
      {"1.5.3", "http://127.0.0.1:99999/", false},
  };
  for (const auto& c : cases) {
    ConfigureRun run = configure_with(c.version, c.dev_url);
    EXPECT_EQ(run.status == 0, c.ok) << c.version << " " << c.dev_url << "\n" << run.output;
  }
}

TEST(AppConfigGeneration, ASiteHostGivesTheUpdaterEndpoint) {
  ConfigureRun run = configure_with("1.5.3", "http://127.0.0.1:1420/", "example.org");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("project version 1.5.3"), std::string::npos);
  EXPECT_NE(run.output.find("UPDATER_ENDPOINT = \"https://example.org/update.json\""),
            std::string::npos)
      << run.output;
  // The site host must be a bare host name; a path or query character fails the configure.
  EXPECT_NE(configure_with("1.5.3", "http://127.0.0.1:1420/", "evil.org/x?").status, 0);
}

TEST(AppConfigGeneration, ThePageBuildTakesTheSiteHost) {
  ConfigureRun run = configure_with("1.5.3", "http://127.0.0.1:1420/", "example.org");
  ASSERT_EQ(run.status, 0) << run.output;
  // The arguments form a CMake list, which prints with semicolons between its elements.
  EXPECT_NE(run.output.find("page build: --out;/page/dist;--site-host;example.org"),
            std::string::npos)
      << run.output;
  ConfigureRun none = configure_with("1.5.3", "http://127.0.0.1:1420/", "");
  // The semicolon before the line end shows that the empty host is still passed as an argument of
  // its own.
  EXPECT_NE(none.output.find("page build: --out;/page/dist;--site-host;\n"), std::string::npos)
      << none.output;
}

}  // namespace
}  // namespace qv
