// Metafiles: Windows metafile records made by drawing into a metafile
// context and played back into any context (a window, a memory bitmap, the
// DIB driver's 200 dpi page).
//
// A metafile handle is a global memory block holding the metafile's bytes,
// header first, exactly as a Windows metafile file holds them (no placeable
// header), so the handle travels between processes like any shareable block
// (a METAFILEPICT on the clipboard or in an OLE presentation) and
// GetMetaFileBits and SetMetaFileBits only hand the block over.
//
// A metafile context has no surface. It keeps the state the calls set on it
// (mapping, colours, modes, the selected pen, brush and font) and answers
// questions about it as a 96 dpi display would: GetDeviceCaps gives the
// null display's values (LOGPIXELSX and LOGPIXELSY 96, TECHNOLOGY
// DT_METAFILE), and GetTextExtent and GetTextMetrics measure the selected
// font at 96 dpi through the mapping recorded so far. A picture sized by
// those answers keeps its proportions wherever it is played.
#pragma once

#include <cstdint>

#include "platform/win16/gdi.h"
#include "platform/win16/global_memory.h"

namespace win16 {

using HMETAFILE = uint16_t;

constexpr UINT CF_METAFILEPICT = 3;
// What CF_METAFILEPICT carries: the mapping mode the picture was made for
// and its size (HIMETRIC for MM_ANISOTROPIC and MM_ISOTROPIC, 0: none).
struct METAFILEPICT {
  int16_t mm = 0;
  int16_t xExt = 0;
  int16_t yExt = 0;
  HMETAFILE hMF = 0;
};

// A context that records into a metafile in memory (file null) or into the
// file (a DOS path, written when the metafile is closed); 0 when the file
// cannot be created.
HDC CreateMetaFile(const char* file);
// Ends the recording: the context is gone and the metafile's handle comes
// back (0 for a context that is no metafile context, or when the file
// could not be written).
HMETAFILE CloseMetaFile(HDC dc);
// Plays the records into the context, starting from its state; afterwards
// the context's state (objects, mapping, colours, clip) is as before and
// the objects the metafile created are deleted. FALSE for a handle that is
// no metafile or records that run past its end (what came before them is
// drawn).
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
BOOL DeleteMetaFile(HMETAFILE metafile);
// Reads a metafile file (a placeable header in front is skipped); 0 when
// it cannot be read or is no metafile.
HMETAFILE GetMetaFile(const char* file);
// A copy in memory (file null) or written to the file.
HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file);
// The metafile's block and back; the handle stays the same.
HGLOBAL GetMetaFileBits(HMETAFILE metafile);
HMETAFILE SetMetaFileBits(HGLOBAL bits);

// Whether the context records into a metafile.
bool IsMetaFileDC(HDC dc);

}  // namespace win16
