// Rasterise mode: a cover page filled with one fax's data and written as the
// fax page the server sends.
//
// The run hands its partner a CoverPageRequest through the registered
// message "VMCP" (broadcast, wParam the block), tells it its progress (VMCP
// with wParam 1: the block was taken; the drawing is done; the file is
// written) and its end (wParam 2), opens the cover page read-only, draws it
// on a 1728 by 2200 dot page at 200 dots per inch with each field object
// replaced by the request's text of its name, and writes the page through
// the image library, TIFF Group 3 or DCX as KX2.INI's FaxTypePCX says.
#pragma once

#include "coverpages/editor/main_doc.h"
#include "platform/win16/types.h"

namespace cover {

inline constexpr int kPageDots = 1728;
inline constexpr int kPageRows = 2200;
inline constexpr uint32_t kPageImageSize = 475200;

// The whole run; the program ends after it.
void RunRasteriseMode();
// Draws the open document into a page and writes the image the request names.
void RasteriseCoverPage(win16::HGLOBAL request, const uint8_t* request_bytes, CMainDoc* document);
// A white page bitmap with its header (0 and a message when memory is short).
win16::HGLOBAL CreatePageDib(uint32_t image_size);
// 1 when the image library wrote the file.
int WriteFaxImage(const char* path, win16::HGLOBAL page);

}  // namespace cover
