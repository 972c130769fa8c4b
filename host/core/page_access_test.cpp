// The one grant table of the page's shell operations.
#include "host/core/page_access.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qv::host::page;

TEST(PageAccess, OnlyTheFourOperationsOfTheMainWindowsLocalPageAreServed) {
  // The caller that may be served. The refused callers below differ from it in one member each.
  const Caller main{"main", true};
  for (auto [name, operation] : {std::pair{LISTEN, Operation::listen},
                                 {UNLISTEN, Operation::unlisten},
                                 {APP_VERSION, Operation::app_version},
                                 {SET_THEME, Operation::set_theme}}) {
    SCOPED_TRACE(name);
    auto served = resolve(name, main);
    EXPECT_EQ(served.access, Access::served);
    EXPECT_EQ(served.operation, operation);
    // "main2" begins with "main", so a comparison by prefix would wrongly pass here.
    EXPECT_EQ(resolve(name, {"main2", true}).access, Access::refused);
    EXPECT_EQ(resolve(name, {"other", true}).access, Access::refused);
    EXPECT_EQ(resolve(name, {"main", false}).access, Access::refused);
  }
  size_t refused = 0;
  for (std::string_view name : operation_names()) {
    if (resolve(name, main).access == Access::refused) ++refused;
  }
  // Counting covers the names not listed above: with n names, exactly n - 4 must be refused, so
  // serving a fifth name to this caller fails the test.
  EXPECT_EQ(refused, operation_names().size() - 4);
  EXPECT_EQ(resolve("overview", main).access, Access::command);
  EXPECT_EQ(resolve("overview", {"main", false}).access, Access::refused);
  // Names are matched with their case, so a known command in another spelling is unknown, not
  // refused.
  EXPECT_EQ(resolve("Overview", main).access, Access::unknown);
  EXPECT_EQ(not_allowed_text("dialog.open"), "Command dialog.open not allowed by ACL");
}

TEST(PageAccess, TheEnvelopeCarriesTheReplyOrTheRejectionAsGiven) {
  // The reply is already JSON text and goes in unquoted. A rejection holds a JSON value, so a
  // plain text gains its quotes when it is written out.
  EXPECT_EQ(answer_envelope(qv::host::Reply{"{\"a\":1}"}), "{\"ok\":{\"a\":1}}");
  EXPECT_EQ(answer_envelope(qv::host::Reply{"null"}), "{\"ok\":null}");
  EXPECT_EQ(answer_envelope(qv::host::Rejection{qv::host::Json("Command x not found")}),
            "{\"error\":\"Command x not found\"}");
  EXPECT_EQ(answer_envelope(qv::host::Rejection{
                qv::host::Json{{"code", "NOT_FOUND"}, {"message", "Unknown snapshot"}}}),
            "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"Unknown snapshot\"}}");
}

}  // namespace
