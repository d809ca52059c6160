#include "platform/win16/version.h"

#include <cstdlib>
#include <cstring>

namespace win16 {

namespace {

DWORD ProcessorFlags() {
  const char* cpu = std::getenv("WIN16_CPU");
  const int model = cpu == nullptr ? 486 : std::atoi(cpu);
  switch (model) {
    case 86:
      return WF_CPU086 | WF_80x87;
    case 186:
      return WF_CPU186 | WF_80x87;
    case 286:
      return WF_CPU286 | WF_PMODE | WF_STANDARD | WF_80x87;
    case 386:
      return WF_CPU386 | WF_PMODE | WF_ENHANCED | WF_80x87;
    default:
      return WF_CPU486 | WF_PMODE | WF_ENHANCED | WF_80x87;
  }
}

}  // namespace

DWORD GetWinFlags() {
  // WIN16_80X87=0 reports a machine without a coprocessor.
  const char* fpu = std::getenv("WIN16_80X87");
  const bool none = fpu != nullptr && std::strcmp(fpu, "0") == 0;
  return none ? ProcessorFlags() & ~WF_80x87 : ProcessorFlags();
}

DWORD GetVersion() { return 0x0A03; }

}  // namespace win16
