// The line table and the line context.
#include "server/line_slot.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(LineSlots, ContextFollowsTheSlotAndKeepsTheLastPortAndMode) {
  ClearLines();
  CurrentLine() = LineContext{};
  Line(1) = LineSlot{};
  Line(1).mplx = 204;
  Line(1).cas_directory = "C:\\CAS\\";
  Line(1).prefix = "0,";
  Line(1).rprnp = "-x2";
  Line(1).pport = 3;
  Line(1).ptype = 1;
  Line(2).pport = 0;  // read as no port here: the last one stays
  Line(2).ptype = 7;
  Line(3).pport = 2;
  Line(3).ptype = 0;

  SetLineContext(1);
  const LineContext& context = CurrentLine();
  EXPECT_EQ(context.mplx, 204);
  EXPECT_EQ(context.cas_directory, "C:\\CAS\\");
  EXPECT_EQ(context.prefix, "0,");
  EXPECT_EQ(context.rprnp, "-x2");
  EXPECT_EQ(context.printer_port, "LPT3");
  EXPECT_EQ(context.print_mode, "-m17");
  EXPECT_EQ(context.print_mode_number, 5);

  SetLineContext(2);
  EXPECT_EQ(context.mplx, kDefaultMultiplex);
  EXPECT_EQ(context.prefix, "");
  EXPECT_EQ(context.printer_port, "LPT3");
  EXPECT_EQ(context.print_mode, "-m17");

  SetLineContext(3);
  EXPECT_EQ(context.printer_port, "LPT2");
  EXPECT_EQ(context.print_mode, "-m3 -s1 -x1");
  EXPECT_EQ(context.print_mode_number, 1);
}

TEST(LineSlots, NumbersOutsideTheTableTouchNoLine) {
  ClearLines();
  Line(0).ready = 1;
  Line(33).ready = 1;
  Line(-5).mplx = 9;
  for (int k = 1; k <= kMaxLines; ++k) EXPECT_EQ(Line(k).ready, 0) << k;
  EXPECT_EQ(Line(0).ready, 0);
  Line(32).ready = 1;
  EXPECT_EQ(Line(32).ready, 1);
}

}  // namespace
}  // namespace server
