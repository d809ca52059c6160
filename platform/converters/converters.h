// The document converters and the printer utility that the fax server
// starts (stand-ins for the outside programs):
//   USPRINT.EXE name          PostScript -> US001.PCX, US002.PCX ... in the
//                             working directory (US001.TIF ... with
//                             CONVERTERS_OUTPUT=TIF)
//   FAXPS.EXE -q0 in out      PostScript -> the fax file out (a DCX, or a
//                             multi-page TIFF G3 with CONVERTERS_OUTPUT=TIF)
//   LASERFAX.EXE name -Odcx   PCL -> name's base + ".DCX"
//   LASERFAX.EXE name -Otif -Hf   PCL -> name's base + ".001", ".002" ...,
//                             one TIFF G3 page each
//   PCLCNV.COM port -e|-d     writes its arguments as a line to the port
// PostScript goes through Ghostscript (gs -dSAFER -dNOPAUSE -dBATCH) at 200
// dpi on a 1728-dot page; PCL through our interpreter (pcl.h). Pages are
// PCX/DCX through faxnet's codec and TIFF G3 (min-is-white, one-dimensional,
// an EOL per row) through the one CCITT encoder. Names on the command line
// are DOS paths (platform/dos). Exit code 0 when pages were written, 1 when
// the input could not be converted (the reason on standard error), 2 for a
// wrong command line.
#pragma once

#include <string>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace converters {

// Renders a PostScript file (host path) into fax pages with Ghostscript.
// False with error set when Ghostscript fails or makes no page.
bool RenderPostScript(const std::string& host_path, std::vector<faxnet::Bitmap>& pages, std::string& error);

// A one-page TIFF file, or one with all pages, in the fax TIFF profile.
std::vector<uint8_t> EncodeTiff(const std::vector<faxnet::Bitmap>& pages);

// True when CONVERTERS_OUTPUT asks for TIFF pages.
bool TiffOutput();

// The programs; args without the program name. Each answers its exit code.
int UsPrintMain(const std::vector<std::string>& args);
int FaxPsMain(const std::vector<std::string>& args);
int LaserFaxMain(const std::vector<std::string>& args);
int PclCnvMain(const std::vector<std::string>& args);

}  // namespace converters
