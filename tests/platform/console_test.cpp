#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace marshook::platform {
namespace {

// The console messages have no line end; a following error line must not
// run on after them where both reach the same place, and must not gain a
// stray blank line where they do not.
TEST(Console, ErrorLineStartsAfreshOnlyWhereItSharesTheConsole) {
  ::testing::internal::CaptureStderr();
  setConsole(stderr);
  consoleWrite("ROZI mode ..............");
  beginErrorLine();
  std::fputs("error one\n", stderr);
  beginErrorLine();  // the line is already closed
  std::fputs("error two\n", stderr);
  std::FILE* elsewhere = std::tmpfile();
  ASSERT_NE(elsewhere, nullptr);
  setConsole(elsewhere);
  consoleWrite("PalData ...load error !!!!!!!!!!!!");
  beginErrorLine();  // another destination: nothing to break
  std::fputs("error three\n", stderr);
  setConsole(nullptr);
  std::fclose(elsewhere);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ROZI mode ..............\nerror one\nerror two\nerror three\n");
}

}  // namespace
}  // namespace marshook::platform
