#include "readers/irdtiff/ccitt.h"

#include "platform/win16/version.h"
#include "readers/imdl_common.h"

namespace irdtiff {

using imdl::Fail;

bool CcittDecoder::Load() {
  const win16::DWORD flags = win16::GetWinFlags();
  decoder_.set_sixteen_bit_build((flags & (win16::WF_CPU086 | win16::WF_CPU186 | win16::WF_CPU286)) != 0);
  return decoder_.Load();
}

int16_t CcittDecoder::OneDimensional(ccitt::Result r) {
  if (r == ccitt::kOk) return kImdlOk;
  if (r == ccitt::kEndOfData) return Fail(imdl::kErrEndOfFile, kImdlReadError);
  return Fail(imdl::kErrRows, kImdlBadRow);
}

int16_t CcittDecoder::G4Row(TiffBuffer& in, uint8_t* row, int row_bytes, int width) {
  const ccitt::Result r = decoder_.G4Row(in, row, row_bytes, width);
  if (r == ccitt::kOk) return kImdlOk;
  if (r == ccitt::kEndOfData) return Fail(imdl::kErrEndOfFile, kImdlReadError);
  return kImdlBadRow;
}

CcittDecoder& Ccitt() {
  static CcittDecoder decoder;
  return decoder;
}

}  // namespace irdtiff
