// The problem report's message, address and system description, with a fake
// opener and system facts.
#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/updates/report.hpp"
#include "host/updates/service.hpp"
#include "host/updates/test_support.hpp"

namespace qv::host::updates {
namespace {

using test::FakeFacts;
using test::FakePrograms;

// What one call left behind: its result and the addresses that reached the opener.
struct Reported {
  Result<void> result;
  std::vector<std::string> opened;
};

// Runs one report against a fresh fake opener, at version 1.5.3. The defaults describe an x86_64
// build with a site, so a test passes only what it varies.
Reported report(std::string_view details, FakeFacts facts = {},
                std::string site = "quorvane.example", std::string arch = "x86_64") {
  Settings settings;
  settings.site_host = std::move(site);
  settings.arch = std::move(arch);
  FakePrograms programs;
  auto result = report::report_problem(settings, programs, facts, "1.5.3", details);
  // The addresses are copied out because the fake dies with this function.
  return {std::move(result), programs.opened};
}

// The message part of a report address, decoded.
std::string message_of(const std::string& address) {
  // The message is the last field, so it runs to the end of the address. An "&" inside a value is
  // encoded as "%26", so the first match is the real field. The address must contain the key.
  const std::string key = "&message=";
  std::string encoded = address.substr(address.find(key) + key.size());
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      // "%0A" is read as base 16 and gives byte 10; i then skips the two digits, and the loop
      // steps past them.
      out.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(encoded[i]);
    }
  }
  return out;
}

TEST(ReportEncode, KeepsTheUnreservedBytesAndEncodesTheRest) {
  EXPECT_EQ(report::encode("Bug report"), "Bug%20report");
  EXPECT_EQ(report::encode("1.5.3"), "1.5.3");
  // One letter of two UTF-8 bytes becomes two escapes, since the encoding works on bytes and not
  // on characters.
  EXPECT_EQ(report::encode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(report::encode("a-z_A.Z~0\n/?&="), "a-z_A.Z~0%0A%2F%3F%26%3D");
}

TEST(ReportProblem, BuildsTheAddressAndMessage) {
  FakeFacts facts;
  facts.name = "Debian GNU/Linux 12 (bookworm)";
  auto done = report("The import stopped.\n\n", facts);
  ASSERT_TRUE(done.result);
  ASSERT_EQ(done.opened.size(), 1u);
  // The two "%0A" are the separator that message adds; the line feeds that ended the details were
  // trimmed before it.
  EXPECT_EQ(done.opened[0],
            "https://quorvane.example/#report?kind=Bug%20report&version=1.5.3&message="
            "The%20import%20stopped.%0A%0AQuorvane%201.5.3%20on%20Intel%2C%20Debian%20GNU%2F"
            "Linux%2012%20%28bookworm%29");

  // Covers empty details, details of nothing but white space (with U+3000, so more than ASCII is
  // trimmed), leading spaces that stay, and a letter outside ASCII. Only the start is compared,
  // which keeps the system description out of it.
  struct Case {
    std::string details;
    std::string message_start;
  } cases[] = {
      {"", "\n\nQuorvane 1.5.3 on "},
      {" \t\n\xE3\x80\x80", "\n\nQuorvane 1.5.3 on "},
      {"  lead stays\n\n", "  lead stays\n\nQuorvane"},
      {"caf\xC3\xA9", "caf\xC3\xA9\n\nQuorvane"},
  };
  for (const Case& c : cases) {
    auto one = report(c.details);
    ASSERT_EQ(one.opened.size(), 1u);
    EXPECT_TRUE(message_of(one.opened[0]).starts_with(c.message_start)) << c.details;
  }
  // Looks at the raw address, since the decoded message would not show how the letter was escaped.
  EXPECT_NE(report("caf\xC3\xA9").opened[0].find("caf%C3%A9%0A%0A"), std::string::npos);
}

TEST(ReportProblem, CutsAt2000CodePointsBeforeTrimming) {
  // 1,999 letters, then a space at 2,000 and more letters: the cut ends on
  // the space, which the trimming then removes.
  std::string details(1999, 'a');
  // 2,500 code points in all. Were the trim done before the cut, the space would be left as the
  // last code point and the comparison below would fail.
  details += " " + std::string(500, 'b');
  auto done = report(details);
  EXPECT_EQ(message_of(done.opened[0]), std::string(1999, 'a') + "\n\nQuorvane 1.5.3 on Intel");
  // "é" counts once.
  std::string accents;
  // 2,500 letters of two bytes each are cut to 2,000, which makes the 4,000 bytes expected below;
  // a limit counted in bytes would leave 2,000.
  for (int i = 0; i < 2500; ++i) accents += "\xC3\xA9";
  const std::string message = message_of(report(accents).opened[0]);
  EXPECT_EQ(message.substr(0, message.find("\n\n")).size(), 4000u);
}

TEST(ReportProblem, TheSystemDescriptionFollowsTheFacts) {
  FakeFacts none;
  // With no distribution name the text ends at the architecture, without a comma.
  EXPECT_TRUE(message_of(report("x", none).opened[0]).ends_with(" on Intel"));
  FakeFacts arm;
  arm.machine_name = "aarch64";
  arm.name = "Debian GNU/Linux 12 (bookworm)";
  // A build that is not x86_64 takes the machine's own name, and the known distribution follows
  // after a comma.
  EXPECT_TRUE(message_of(report("x", arm, "quorvane.example", "aarch64").opened[0])
                  .ends_with(" on aarch64, Debian GNU/Linux 12 (bookworm)"));
}

TEST(ReportProblem, WithNoSiteHostIsRefusedAndOpensNothing) {
  auto refused = report("x", {}, "");
  ASSERT_FALSE(refused.result);
  // Comparing the whole JSON pins both the code and the text that the user interface receives.
  EXPECT_EQ(refused.result.error().to_json().dump(),
            R"({"code":"NO_SITE","message":"This build has no problem report address"})");
  EXPECT_TRUE(refused.opened.empty());

  // The command too.
  Ground ground;
  // Both must be set although the report is refused: the command dereferences them to pass
  // references before report_problem looks at the site.
  ground.programs = std::make_shared<FakePrograms>();
  ground.facts = std::make_shared<FakeFacts>();
  Updates updates(ground);
  fakes::FakeAppHandle app;
  app.set_version("1.5.3");
  auto command = updates.report_problem(app, "x");
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().code(), codes::NO_SITE);
}

TEST(OsRelease, PrettyNameIsReadWithOrWithoutQuotes) {
  EXPECT_EQ(pretty_name("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(pretty_name("PRETTY_NAME=Arch"), "Arch");
  // The quotes are removed first and the blank rest is then trimmed to nothing, so the name counts
  // as unknown.
  EXPECT_EQ(pretty_name("PRETTY_NAME=\"  \"\n"), std::nullopt);
  EXPECT_EQ(pretty_name("NAME=x\n"), std::nullopt);
  // A file that cannot be opened gives nothing instead of an error.
  EXPECT_EQ(LinuxFacts("/nonexistent/os-release").distribution(), std::nullopt);
}

}  // namespace
}  // namespace qv::host::updates
