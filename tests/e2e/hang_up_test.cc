// A terminal that hangs up while it is not the program's controlling terminal (a line the
// program was only given as its standard streams): no SIGHUP comes, and every read returns
// nothing. At every wait the program takes that for the hang-up it is and ends by SIGHUP, as
// a controlling terminal's hang-up would end it, and does not spin on the reads.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

TEST(HangUp, ATerminalNotControllingTheProgramEndsItAtEveryWait) {
  struct Case {
    const char* name;
    std::function<bool(MorvanelSession&)> reach;
  };
  const Case cases[] = {
      {"the banner's key wait", [](MorvanelSession& s) { return s.waitForBanner(); }},
      {"the prompt", [](MorvanelSession& s) { return s.reachPrompt(); }},
      // The hang-up comes, as a rule, within the closing pause: the discard of the type-ahead
      // then meets it first.
      {"the closing key wait after a break",
       [](MorvanelSession& s) {
         if (!s.reachPrompt()) return false;
         s.send("\x03");
         return s.waitForRow(2, std::string(kHitAnyKey));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    PtySession::Terminal line;
    line.controlling = false;
    MorvanelSession session(scratch.path(), line);
    ASSERT_TRUE(c.reach(session)) << session.screen().dump();
    session.hangUp();
    EXPECT_EQ(session.waitForExit(), (ExitStatus{-1, SIGHUP}));
  }
}

}  // namespace
}  // namespace morvanel::e2e
