#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

TEST(ShellSession, StartsRunsACommandAndEnds) {
    pty_session session({});
    ASSERT_TRUE(session.wait_for("ttyxlat started with 2304 bytes in tables\r\n"));
    session.send("echo hi $((40+2))\r");
    ASSERT_TRUE(session.wait_for("hi 42"));
    session.send("exit\r");
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(session.output().find("ttyxlat ended."), std::string::npos);
    EXPECT_EQ(session.error_output(), "");
}

}  // namespace
}  // namespace ttyxlat::testing
