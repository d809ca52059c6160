// Printing: printer device contexts over a printer driver module, the job
// escapes, and the driver interface they go through.
//
// A printer is named as WIN.INI names it: [windows] device=NAME,DRIVER,PORT
// and [devices] NAME=DRIVER,PORT. CreateDC(DRIVER, NAME, PORT, devmode) loads
// the module DRIVER.DRV (a library found by its DOS file name, LoadLibrary)
// and enables it through its ENABLE export (ordinal 5), twice as Windows
// does: once for the device information (GDIINFO, style bit 0 set), once for
// the device record (style 0) in a block of the size the information gave.
// Escape, StartDoc, EndPage, EndDoc and AbortDoc reach the driver's CONTROL
// (ordinal 3) with that record; DeleteDC calls DISABLE (4) and frees the
// module.
//
// Drawing: a raster printer's device record begins with two 16-bit words:
// the first nonzero (a device, not a memory bitmap), the second the offset
// within the record of its surface header (the display driver bitmap
// structure below). Our GDI draws into the surface that header describes
// (one bit, rows top first bmWidthBytes apart, a set bit white) as it draws
// into any one-bit bitmap; the driver does with the pixels what it does at
// each page end. The surface must stay where it is while the context lives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16/gdi.h"
#include "platform/win16/types.h"

namespace win16 {

// Escapes.
constexpr int16_t NEWFRAME = 1, ABORTDOC = 2, NEXTBAND = 3, SETCOLORTABLE = 4, GETCOLORTABLE = 5,
                  FLUSHOUTPUT = 6, DRAFTMODE = 7, QUERYESCSUPPORT = 8, SETABORTPROC = 9,
                  STARTDOC = 10, ENDDOC = 11, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13,
                  GETSCALINGFACTOR = 14, BANDINFO = 24, GETSETPAPERBINS = 29,
                  ENUMPAPERBINS = 31, GETSETPAPERORIENT = 30;
constexpr int16_t SP_ERROR = -1;

// The document information StartDoc passes on as STARTDOC's output data.
struct DOCINFO {
  int16_t cbSize = 10;
  const char* lpszDocName = nullptr;
  const char* lpszOutput = nullptr;
};

// DEVMODE of Windows 3.1.
constexpr DWORD DM_ORIENTATION = 0x0001, DM_PAPERSIZE = 0x0002, DM_PAPERLENGTH = 0x0004,
                DM_PAPERWIDTH = 0x0008, DM_SCALE = 0x0010, DM_COPIES = 0x0100,
                DM_DEFAULTSOURCE = 0x0200, DM_PRINTQUALITY = 0x0400, DM_COLOR = 0x0800,
                DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_TTOPTION = 0x4000;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A4 = 9;
struct DEVMODE {
  char dmDeviceName[32] = {};
  UINT dmSpecVersion = 0x30A;
  UINT dmDriverVersion = 0;
  UINT dmSize = sizeof(DEVMODE);
  UINT dmDriverExtra = 0;
  DWORD dmFields = 0;
  int16_t dmOrientation = DMORIENT_PORTRAIT;
  int16_t dmPaperSize = DMPAPER_A4;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmScale = 100;
  int16_t dmCopies = 1;
  int16_t dmDefaultSource = 0;
  int16_t dmPrintQuality = 0;
  int16_t dmColor = 1;
  int16_t dmDuplex = 1;
  int16_t dmYResolution = 0;
  int16_t dmTTOption = 0;
};

// ExtDeviceMode's modes.
constexpr UINT DM_UPDATE = 1, DM_COPY = 2, DM_PROMPT = 4, DM_MODIFY = 8;
// DeviceCapabilities' indexes.
constexpr UINT DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4, DC_MAXEXTENT = 5,
               DC_BINS = 6, DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9, DC_VERSION = 10,
               DC_DRIVER = 11, DC_BINNAMES = 12, DC_ENUMRESOLUTIONS = 13, DC_FILEDEPENDENCIES = 14,
               DC_TRUETYPE = 15, DC_PAPERNAMES = 16, DC_ORIENTATION = 17, DC_COPIES = 18;

// The GDIINFO record a driver fills for the information call, as offsets
// of 16-bit fields (the ten mapping points between dpStyleLen and
// dpLogPixelsX are not read here).
namespace gdiinfo {
constexpr size_t kVersion = 0, kTechnology = 2, kHorzSize = 4, kVertSize = 6, kHorzRes = 8,
                 kVertRes = 10, kBitsPixel = 12, kPlanes = 14, kNumBrushes = 16, kNumPens = 18,
                 kNumFonts = 22, kNumColors = 24, kDeviceSize = 26, kCurves = 28, kLines = 30,
                 kPolygonals = 32, kText = 34, kClip = 36, kRaster = 38, kAspectX = 40,
                 kAspectY = 42, kAspectXY = 44, kStyleLen = 46, kLogPixelsX = 88, kLogPixelsY = 90,
                 kDCManage = 92, kSize = 110;
}  // namespace gdiinfo
constexpr int16_t DT_RASPRINTER = 2;  // TECHNOLOGY (gdi.h) of a printer context
constexpr int16_t RC_BANDING = 0x0002;

// The display driver bitmap structure a device record's surface header
// has, as offsets (pointers are native).
namespace devbitmap {
constexpr size_t kType = 0, kWidth = 2, kHeight = 4, kWidthBytes = 6, kPlanes = 8, kBitsPixel = 9,
                 kBits = 16, kWidthPlanes = 24, kPDevice = 32, kSegmentIndex = 40,
                 kScanSegment = 42, kFillBytes = 44, kSize = 48;
}  // namespace devbitmap

// The driver interface's entry points, as the driver module exports them.
using EnableProc = UINT (*)(void* device, UINT style, const char* device_type, const char* output,
                            const void* devmode);
using DisableProc = void (*)(void* device);
using ControlProc = int16_t (*)(void* device, int16_t escape, const void* in, void* out);
using ExtDeviceModeProc = int16_t (*)(HWND owner, HINSTANCE driver, DEVMODE* out,
                                      const char* device, const char* port, const DEVMODE* in,
                                      const char* profile, UINT mode);
using DeviceCapabilitiesProc = DWORD (*)(const char* device, const char* port, UINT index,
                                         char* output, const DEVMODE* devmode);
using DeviceModeProc = void (*)(HWND owner, HINSTANCE driver, const char* device, const char* port);

// Information context: the same as a device context here (drawing on it is
// allowed and goes nowhere a page reaches).
HDC CreateIC(const char* driver, const char* device, const char* output, const void* devmode);

int16_t Escape(HDC dc, int16_t escape, int16_t count, const void* in, void* out);
int16_t StartDoc(HDC dc, const DOCINFO* info);
int16_t StartPage(HDC dc);
int16_t EndPage(HDC dc);
int16_t EndDoc(HDC dc);
int16_t AbortDoc(HDC dc);

// The printer WIN.INI names as the default: its name, driver and port
// (false when [windows] device= is missing or not three parts).
bool GetDefaultPrinter(char* device, int device_size, char* driver, int driver_size, char* port,
                       int port_size);

// The driver module of a printer driver name ("VELMIRA": VELMIRA.DRV),
// loaded (FreeLibrary when done); an error below 32 as LoadLibrary gives.
HINSTANCE LoadPrinterDriver(const char* driver);

// The driver's exports, loaded for the call.
int16_t ExtDeviceMode(HWND owner, const char* driver, DEVMODE* out, const char* device,
                      const char* port, const DEVMODE* in, const char* profile, UINT mode);
DWORD DeviceCapabilities(const char* driver, const char* device, const char* port, UINT index,
                         char* output, const DEVMODE* devmode);

// For the layer's GDI: a printer context's device and its answers.
struct PrinterDevice;
HDC CreatePrinterDC(const char* driver, const char* device, const char* output, const void* devmode);
// GetDeviceCaps for a printer context; false when `dc` is none.
bool PrinterDeviceCaps(HDC dc, int16_t index, int16_t* value);

}  // namespace win16
