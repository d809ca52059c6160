#include "server/line_slot.h"

namespace server {
namespace {

std::array<LineSlot, kMaxLines>& Table() {
  static std::array<LineSlot, kMaxLines> table;
  return table;
}

}  // namespace

LineSlot& Line(int k) {
  if (k < 1 || k > kMaxLines) {
    static LineSlot scratch;
    scratch = LineSlot{};
    return scratch;
  }
  return Table()[k - 1];
}

void ClearLines() { Table().fill(LineSlot{}); }

LineContext& CurrentLine() {
  static LineContext context;
  return context;
}

void SetLineContext(int k) {
  const LineSlot& slot = Line(k);
  LineContext& context = CurrentLine();
  context.mplx = slot.mplx != 0 ? slot.mplx : kDefaultMultiplex;
  context.cas_directory = slot.cas_directory;
  context.prefix = slot.prefix;
  context.rprnp = slot.rprnp;
  if (slot.pport >= 1 && slot.pport <= 3) context.printer_port = "LPT" + std::to_string(slot.pport);
  if (slot.ptype == 0) {
    context.print_mode = "-m3 -s1 -x1";
    context.print_mode_number = 1;
  } else if (slot.ptype == 1) {
    context.print_mode = "-m17";
    context.print_mode_number = 5;
  }
}

}  // namespace server
