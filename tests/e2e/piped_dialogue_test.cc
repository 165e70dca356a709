// The built program with both standard streams pipes, driven by a test that answers only what
// it has read, as a front end or a script does: each question must be on the output before the
// program waits for its answer. A question that never comes fails at the deadline of the wait.
#include <gtest/gtest.h>

#include "e2e/morvanel_run.h"
#include "e2e/piped_program.h"

namespace morvanel::e2e {
namespace {

TEST(PipedDialogue, EachQuestionIsOnTheOutputBeforeTheProgramWaitsForItsAnswer) {
  ScratchDirectory scratch;
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, "A note.\0\0\0stray"s);
  fs::create_directory(scratch.path() / "paf");
  database.writeTo(scratch.path() / "paf");

  PipedProgram program(scratch.path(), {});
  ASSERT_TRUE(program.waitForOutput(kBannerLastRow)) << program.output();
  program.answer("x");
  ASSERT_TRUE(program.waitForOutput(kPrompt)) << program.output();
  program.answer("missing\r");
  ASSERT_TRUE(program.waitForOutput(kRetryPrompt)) << program.output();
  program.answer("r");
  ASSERT_TRUE(program.waitForOutput(kPrompt)) << program.output();
  program.answer("paf\r");
  ASSERT_TRUE(program.waitForOutput("**** ALL DONE ****")) << program.output();
  EXPECT_EQ(program.awaitEnd(), ExitStatus::exited(0));
  EXPECT_EQ(program.errors(), "");
  EXPECT_NE(readFile(scratch.path() / "paf" / "NOTES2.DAT"), database.notes());
}

}  // namespace
}  // namespace morvanel::e2e
