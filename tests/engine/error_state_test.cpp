/*
 * Checks how the engine turns error codes into texts and what becomes of a failure handed to
 * SetError. Depending on two switches, the failure is recorded for a later reader, thrown as
 * ESorvelError, or shown through the halt reporter before the process ends with the code as its
 * exit status. All of this runs through the global error_state, so the fixture resets it around
 * each test. The halting path runs in a death test, because it would otherwise end the test
 * program itself.
 */
#include <gtest/gtest.h>

#include "engine/svcommon.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// The state outlives a single test: one that leaves raising on or ProgramHalted set would change
// how the next one fails. Hence the reset on both sides.
class ErrorStateTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetErrorState(); }
  void TearDown() override { test::ResetErrorState(); }
};

// Blanks before a closing parenthesis belong to the expected texts. Code 0 gives an empty string
// rather than a numbered one, and 1203, 1250 and 1299 share one text while 1300 has its own, which
// pins the upper end of that range.
TEST_F(ErrorStateTest, CodeTexts) {
  struct Case { uint16_t code; const char* text; };
  const Case cases[] = {
      {0, ""},
      {7, "Error # 7 (Undefined error)"},
      {212, "Error # 212 (Request beyond range)"},
      {227, "Error # 227 (Insufficient disk space )"},
      {228, "Error # 228 (Unbalanced Push/Pop operation )"},
      {1103, "Error # 1103 (Invalid Operation )"},
      {1203, "Error # 1203 (Network Error)"},
      {1250, "Error # 1250 (Network Error)"},
      {1299, "Error # 1299 (Network Error)"},
      {1300, "Error # 1300 (File format not supported)"},
      // The expression and index builder's own codes.
      {300, "Error # 300 (Index expression too long)"},
      {351, "Error # 351 (Error in expression)"},
      {354, "Error # 354 (Working pool overflow)"},
      {358, "Error # 358 (Division by zero)"},
      {101, "Error # 101 (Disk write error (probable cause: Disk Full).)"},
      {1202, "Error # 1202 (Semaphore file error. Possible solutions: log into network or load "
             "SHARE.EXE before running Windows)"},
      {65535, "Error # 65535 (Undefined error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorText(c.code), c.text);
  }
}

TEST_F(ErrorStateTest, EveryListedCodeHasItsOwnText) {
  const uint16_t listed[] = {1,   2,   3,   4,   5,   6,   8,   9,   10,  11,  12,  13,  14,
                             15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,
                             28,  29,  30,  31,  32,  33,  34,  35,  36,  50,  51,  52,  53,
                             54,  55,  56,  57,  58,  59,  60,  100, 101, 102, 103, 104, 105,
                             106, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161,
                             162, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211,
                             212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224,
                             225, 226, 227, 228, 229, 230, 231, 239, 240, 241, 242, 243, 254,
                             266, 300, 351, 354, 358, 1003, 1004, 1005, 1007, 1012, 1017, 1018, 1019, 1100, 1101,
                             1102, 1103, 1200, 1201, 1202, 1300};
  for (uint16_t c : listed) EXPECT_NE(StandardErrorText(c), "Undefined error") << c;
  // These lie in the gaps of the list, several right at an edge: 37 follows 36, 99 precedes 100,
  // 107 follows 106. A range check that is off by one shows up here.
  for (uint16_t c : {7, 37, 99, 107, 163, 232, 255, 1000, 1006, 1104, 1301}) {
    EXPECT_EQ(StandardErrorText(c), "Undefined error") << c;
  }
}

// With checking off, SetError neither throws nor halts. Reading the full text uses it up, so the
// second call returns nothing, but ErrorCode stays for callers that test it afterwards.
TEST_F(ErrorStateTest, RecordedFailureIsTakenOnce) {
  SetCheckErrors(false);
  SetError(220, "x");
  EXPECT_EQ(error_state.ErrorCode, 220);
  EXPECT_EQ(FullErrorText(), "Error # 220 (Invalid parameter)\r\nx");
  EXPECT_EQ(FullErrorText(), "");
  EXPECT_EQ(error_state.ErrorCode, 220);
}

TEST_F(ErrorStateTest, RaisedFailureCarriesCodeTextAndWholeMessage) {
  SetRaiseErrors(true);
  // Longer than the 255 characters a halting report shows, so this proves that the exception
  // carries the message uncut.
  const std::string long_message(400, 'm');
  try {
    SetError(213, long_message);
    FAIL() << "no exception";
  } catch (const ESorvelError& e) {
    EXPECT_EQ(std::string(e.what()), "Error # 213 (End of file found unexpectedly)\r\n" + long_message);
  }
  EXPECT_EQ(error_state.ErrorCode, 213);
  // The exception has delivered the failure, so the pending code and message are cleared and
  // cannot be reported a second time. Only ErrorCode remains.
  EXPECT_EQ(error_state.PendingErrorCode, 0);
  EXPECT_EQ(error_state.ErrorMessage, "");
}

// Plain SetError would stay quiet under this guard; SetErrorOrRaise must throw all the same.
TEST_F(ErrorStateTest, SetErrorOrRaiseSurfacesWhileCheckingIsOff) {
  CheckErrorsOff quiet;
  try {
    SetErrorOrRaise(222, "bad tag [OpenIndex]");
    FAIL() << "no exception";
  } catch (const ESorvelError& e) {
    EXPECT_EQ(std::string(e.what()), "Error # 222 (Corrupted index file)\r\nbad tag [OpenIndex]");
  }
  EXPECT_EQ(error_state.ErrorCode, 222);
}

TEST_F(ErrorStateTest, SwitchesReturnPreviousValueAndGuardRestoresOnException) {
  // The first results also show the state after a reset: checking on, raising off.
  EXPECT_TRUE(SetCheckErrors(false));
  EXPECT_FALSE(SetCheckErrors(true));
  EXPECT_FALSE(SetRaiseErrors(true));
  try {
    CheckErrorsOff quiet;
    EXPECT_FALSE(error_state.CheckErrors);
    throw ESorvelError("leaving");
  } catch (const ESorvelError&) {
  }
  // Unwinding destroys the guard before the handler runs, which puts back the true it found on
  // entry.
  EXPECT_TRUE(error_state.CheckErrors);
}

TEST_F(ErrorStateTest, ReportWithoutFailureDoesNothing) {
  error_state.ErrorCode = 0;
  ReportError();
  EXPECT_FALSE(error_state.ProgramHalted);
}

std::string halted_title, halted_text;
// EXPECT_EXIT runs its statement in a child process, so the two strings set here never reach the
// parent. The line on stderr is what the test can match.
void RecordHalt(const std::string& title, const std::string& text) {
  halted_title = title;
  halted_text = text;
  std::fprintf(stderr, "[%s|%zu|%s]", title.c_str(), text.size(), text.substr(0, 20).c_str());
}

// The 300 characters and the code's text exceed the limit, so the reporter receives exactly 255.
// The pattern ends after "(Request" because RecordHalt prints the first 20 characters only. 212
// also fits the eight bits of a POSIX exit status.
TEST_F(ErrorStateTest, HaltingReportShowsCutTextThenEndsWithTheCode) {
  EXPECT_EXIT(
      {
        SetHaltReporter(RecordHalt);
        SetError(212, std::string(300, 'r'));
      },
      ::testing::ExitedWithCode(212), "\\[Program halted\\.\\|255\\|Error # 212 \\(Request\\]");
}

TEST_F(ErrorStateTest, ReportAfterHaltIsSilent) {
  error_state.ProgramHalted = true;
  SetError(212, "after the halt");  // would end the process if it reported
  EXPECT_EQ(error_state.ErrorCode, 212);
  EXPECT_EQ(error_state.ErrorMessage, "after the halt");
}

}  // namespace
}  // namespace sorvel
