/*
 * Feeds the bytes the renderer returns into a VtModel and compares the model with the Screen, so
 * the tests judge what a terminal would show, and in a few places the bytes themselves. The
 * fixture's renderer, model and screen last for one test, so each show builds on the state the
 * previous one left. Tests at other sizes use a model of their own or resize the shared one before
 * rendering at the new size.
 */
#include "platform/screen_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/codepage437.h"
#include "platform/vt_model.h"

namespace morvanel {
namespace {

using testing::VtModel;

constexpr TerminalSize kExact{25, 80};

// Does not wrap: the text must fit between the start column and column 80.
void write(Screen& screen, int row, int column, std::string_view text) {
  for (const char c : text)
    screen.at(row, column++) = std::uint8_t(c);
}

ScreenFrame hiddenCursor(const Screen& screen) {
  return {screen, 1, 1, false};
}

class ScreenRendererTest : public ::testing::Test {
 protected:
  // Renders the frame on the model and checks that the model then shows it.
  std::string show(const ScreenFrame& frame, TerminalSize size = kExact) {
    // Whatever render returns has to reach the model, because the next render may send only the
    // changes since this one.
    const std::string bytes = renderer.render(frame, size);
    model.feed(bytes);
    // The model never clears its faults, so one bad sequence also fails each later show in the
    // same test.
    EXPECT_EQ(model.faults(), std::vector<std::string>{});
    return bytes;
  }

  ScreenRenderer renderer;
  // The model starts filled with 'x' in colour "0", so a blank cell that is neither cleared nor
  // drawn shows up as a difference.
  VtModel model{25, 80};
  Screen screen;
};

TEST_F(ScreenRendererTest, FirstFrameClearsAndDrawsEveryCell) {
  write(screen, 1, 1, "Hello");
  write(screen, 25, 76, "\x01\xdb\xb0\x00\x7f");
  show(hiddenCursor(screen));
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
  EXPECT_FALSE(model.cursorVisible());
  EXPECT_FALSE(model.autowrap());
}

TEST_F(ScreenRendererTest, EveryByteIsDrawnAsItsGlyph) {
  // Fills rows 1 to 4: byte 80 lands at row 2 column 1, and byte 255 at row 4 column 16.
  for (int byte = 0; byte < 256; ++byte)
    screen.at(1 + byte / 80, 1 + byte % 80) = byte;
  show(hiddenCursor(screen));
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
}

TEST_F(ScreenRendererTest, OneChangedCellGivesAShortDiff) {
  show(hiddenCursor(screen));
  screen.at(6, 50) = '7';
  const std::string bytes = show(hiddenCursor(screen));
  // The move and the glyph below take 8 bytes, which leaves 16 for anything else; redrawing even
  // one row would need at least 80.
  EXPECT_LE(bytes.size(), 24u);
  EXPECT_NE(bytes.find("\x1b[6;50H7"), std::string::npos) << bytes;
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
}

TEST_F(ScreenRendererTest, AnUnchangedFrameWritesNothing) {
  write(screen, 3, 3, "same");
  show(hiddenCursor(screen));
  EXPECT_EQ(show(hiddenCursor(screen)), "");
}

TEST_F(ScreenRendererTest, CursorShownOnlyWhileTheFrameSaysSo) {
  show(hiddenCursor(screen));
  show({screen, 3, 43, true});
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_EQ(model.cursorRow(), 3);
  EXPECT_EQ(model.cursorColumn(), 43);

  screen.at(3, 43) = 'x';  // a key typed: drawn, and the cursor moves on
  show({screen, 3, 44, true});
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_EQ(model.cursorColumn(), 44);
  EXPECT_EQ(model.differenceFrom(screen, 25), "");

  show(hiddenCursor(screen));
  EXPECT_FALSE(model.cursorVisible());
}

TEST_F(ScreenRendererTest, CursorInColumn81StandsOnColumn80) {
  // The model records a move to column 81 as a fault, so show also checks that the renderer sends
  // 80 itself.
  show({screen, 4, 81, true});
  EXPECT_EQ(model.cursorColumn(), 80);
}

TEST_F(ScreenRendererTest, ForgetDrawnGivesAFullRedraw) {
  write(screen, 10, 10, "kept");
  show(hiddenCursor(screen));
  model.feed("\x1b[10;10Hxxxx");  // someone else drew over it
  // The overdrawing went straight to the model, so the renderer still counts "kept" as drawn;
  // without this call the unchanged frame would give no bytes and the x's would stay.
  renderer.forgetDrawn();
  show(hiddenCursor(screen));
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
}

// A long run of frames with random changes, the cursor coming and going: after each one the
// terminal shows exactly the frame.
TEST_F(ScreenRendererTest, RandomFramesAlwaysLeaveTheTerminalShowingTheFrame) {
  // The fixed seed repeats the same frames on each run with the same standard library.
  std::mt19937 random(20240601);
  for (int step = 0; step < 300; ++step) {
    // Every seventh step, starting with step 0, may change up to 2000 cells, as many as the screen
    // has; the others change at most 12, so both large and small diffs occur.
    const int changes = std::uniform_int_distribution<int>(0, step % 7 == 0 ? 2000 : 12)(random);
    for (int i = 0; i < changes; ++i) {
      const int row = std::uniform_int_distribution<int>(1, 25)(random);
      const int column = std::uniform_int_distribution<int>(1, 80)(random);
      screen.at(row, column) = std::uint8_t(std::uniform_int_distribution<int>(0, 255)(random));
    }
    const bool visible = random() % 2 == 0;
    const int row = std::uniform_int_distribution<int>(1, 25)(random);
    // Column 81 is included, the position after the last cell, which must show as 80.
    const int column = std::uniform_int_distribution<int>(1, 81)(random);
    // Names the step in a failure message; the ASSERTs below then end the test at the first wrong
    // frame.
    SCOPED_TRACE(step);
    show({screen, row, column, visible});
    ASSERT_EQ(model.differenceFrom(screen, 25), "");
    ASSERT_EQ(model.cursorVisible(), visible);
    // A hidden cursor may stand anywhere, so its position is checked only when it is visible.
    if (visible) {
      ASSERT_EQ(model.cursorRow(), row);
      ASSERT_EQ(model.cursorColumn(), std::min(column, 80));
    }
  }
}

TEST_F(ScreenRendererTest, TwentyFourRowsLeaveOutTheBottomRow) {
  // With only 24 rows in the model, any move to row 25 is recorded as a fault.
  VtModel small(24, 80);
  write(screen, 24, 1, "row 24");
  write(screen, 25, 1, "bottom");
  small.feed(renderer.render(hiddenCursor(screen), {24, 80}));
  // Changes a cell in the hidden row and one in the last visible row, so the second render checks
  // the diff as well as the first full drawing.
  screen.at(25, 2) = 'B';
  screen.at(24, 2) = 'O';
  small.feed(renderer.render(hiddenCursor(screen), {24, 80}));
  EXPECT_EQ(small.faults(), std::vector<std::string>{});
  EXPECT_EQ(small.differenceFrom(screen, 24), "");
}

TEST_F(ScreenRendererTest, ALargerTerminalShowsTheScreenAtItsTopLeft) {
  // The '#' fill tells cells that were cleared from cells that were never touched.
  VtModel large(40, 120, U'#');
  write(screen, 25, 80, "Z");
  large.feed(renderer.render(hiddenCursor(screen), {40, 120}));
  EXPECT_EQ(large.faults(), std::vector<std::string>{});
  EXPECT_EQ(large.differenceFrom(screen, 25), "");
  EXPECT_EQ(large.at(25, 81), U' ');  // the rest is cleared
  EXPECT_EQ(large.at(40, 120), U' ');
}

TEST_F(ScreenRendererTest, ATooSmallTerminalGetsANoticeUntilItIsLargeEnough) {
  write(screen, 1, 1, "Banner");
  show(hiddenCursor(screen));
  // The model takes the new size first, since it checks moves against its own size, not the one
  // given to render.
  model.resize(30, 60);
  show(hiddenCursor(screen), {30, 60});
  EXPECT_NE(model.rowText(1).find("too small"), std::string::npos) << model.rowText(1);
  EXPECT_NE(model.rowText(1).find("80 columns"), std::string::npos) << model.rowText(1);
  EXPECT_NE(model.rowText(2).find("24 rows"), std::string::npos) << model.rowText(2);
  EXPECT_EQ(model.rowText(1).find("Banner"), std::string::npos);

  screen.at(2, 1) = 'x';
  EXPECT_EQ(renderer.render(hiddenCursor(screen), {30, 60}), "");  // no frame drawn meanwhile

  // Growing back leaves columns 61 to 80 blank in colour "0", so only a redraw of the whole
  // screen, including the 'x' set meanwhile, can pass.
  model.resize(25, 80);
  show(hiddenCursor(screen));  // large enough again: the whole screen
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
}

TEST_F(ScreenRendererTest, ShortTerminalGetsTheNoticeToo) {
  VtModel shortOne(23, 80);
  // One row fewer than the 24 that still get a normal frame.
  shortOne.feed(renderer.render(hiddenCursor(screen), {23, 80}));
  EXPECT_NE(shortOne.rowText(1).find("24 rows"), std::string::npos);
}

TEST_F(ScreenRendererTest, FinishGivesTheTerminalBack) {
  show(hiddenCursor(screen));
  // Column 81 is clamped here as it is for a frame, hence the 80 below.
  model.feed(renderer.finish(8, 81, kExact));
  EXPECT_EQ(model.faults(), std::vector<std::string>{});
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_TRUE(model.autowrap());
  EXPECT_EQ(model.colour(), "0");
  EXPECT_EQ(model.cursorRow(), 8);
  EXPECT_EQ(model.cursorColumn(), 80);
}

TEST_F(ScreenRendererTest, FinishWithoutAnyDrawingWritesNothing) {
  // No frame came first, so there are no terminal modes or colours to restore.
  EXPECT_EQ(renderer.finish(1, 1, kExact), "");
}

}  // namespace
}  // namespace morvanel
