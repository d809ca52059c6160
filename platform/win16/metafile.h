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
#include <vector>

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

// CF_METAFILEPICT's block (what goes on the clipboard and into an OLE
// presentation): the four fields as 16-bit little-endian values, mm, xExt,
// yExt, hMF, in a shareable block; 0 when it cannot be had. Reading fails
// for a block too short to hold them.
HGLOBAL MetaFilePictBlock(const METAFILEPICT& pict);
bool ReadMetaFilePict(HGLOBAL block, METAFILEPICT* pict);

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

// One record as EnumMetaFile hands it on (its size in words, the function
// and its parameter words), and the metafile's object table while it plays.
struct METARECORD {
  DWORD rdSize = 0;
  WORD rdFunction = 0;
  std::vector<WORD> rdParm;
};
struct HANDLETABLE {
  std::vector<HGDIOBJ> objectHandle;
};
using MFENUMPROC = int16_t (*)(HDC dc, HANDLETABLE* table, const METARECORD* record, int16_t objects,
                               LPARAM data);
// Calls proc for each record with the table of the objects made so far;
// proc plays what it wants played with PlayMetaFileRecord (and may change a
// record first). Stops when proc answers 0. The context's state and the
// objects are dealt with as PlayMetaFile does. FALSE when stopped or broken.
BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data);
void PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects);

// Plays the picture into the rectangle (logical units of the context), as a
// container draws an object's picture: the picture's first window origin
// and extent (or, without them, its device pixels) are mapped onto the
// rectangle, and the picture's own mapping mode and viewport records are
// left out.
BOOL PlayMetaFileInRect(HDC dc, HMETAFILE metafile, const RECT* rect);

// Whether the context records into a metafile.
bool IsMetaFileDC(HDC dc);

}  // namespace win16
