// The viewer in a real window: an X server of its own (Xvfb through
// xvfb-run), keys typed with xdotool, the window's dots read back with xwd.

#include <gtest/gtest.h>

#include "dostools/pagepeek/tests/viewer_fixture.h"

namespace pagepeek {
namespace {

class WindowTest : public ViewerTest {};

TEST_F(WindowTest, ViewerInAWindowShowsWhatTheHeadlessFrameShows) {
  if (Shell("command -v xvfb-run xdotool xwd > /dev/null") != 0) GTEST_SKIP() << "no xvfb-run, xdotool or xwd";
  DrawPages();
  ASSERT_EQ(Shell("convert -size 8x8 xc:white a.pbm b.pbm -threshold 50% -monochrome fax.dcx"), 0);
  // The frame headless, with the same keys.
  ASSERT_EQ(View("pagepeek", "fax.dcx", "Ctrl+PgDn Right Down Esc Esc"), 0);
  ASSERT_EQ(Shell("mv frame.pbm headless.pbm"), 0);
  Write(Path("run.sh"), R"sh(
set -u
# The display libraries SDL loads (libdbus, the X client libraries) keep
# allocations past the program's end; leaks are checked on the headless runs.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" GRAPH_SCREEN=window GRAPH_SCALE=1 GRAPH_DUMP=window.pbm )sh" VELMIRA_BIN R"sh(/pagepeek fax.dcx > out.txt 2> err.txt &
viewer=$!
win=$(xdotool search --sync --onlyvisible --name '^PAGEPEEK$' | head -1)
xdotool windowfocus --sync "$win"
xdotool key --delay 50 ctrl+Next Right Down
same=no
for i in $(seq 1 100); do
  xwd -id "$win" -silent | convert xwd:- -crop 640x480+0+0 +repage shot.pbm
  if [ "$(compare -metric AE shot.pbm headless.pbm null: 2>&1)" = 0 ]; then same=yes; break; fi
  sleep 0.1
done
echo "$same" > same.txt
xdotool key --delay 50 Escape Escape
wait "$viewer"
echo $? > rc.txt
)sh");
  ASSERT_EQ(Shell("xvfb-run -a -s '-screen 0 1024x768x24' sh run.sh"), 0) << Read(Path("err.txt"));
  EXPECT_EQ(Read(Path("same.txt")), "yes\n");
  EXPECT_EQ(Read(Path("rc.txt")), "0\n") << Read(Path("err.txt"));
  // The window's own dump agrees as well.
  EXPECT_EQ(Shell("test \"$(compare -metric AE window.pbm headless.pbm null: 2>&1)\" = 0"), 0);
}

}  // namespace
}  // namespace pagepeek
