/*
 * Connects device contexts to printer drivers loaded as modules. CreatePrinterDC has the driver
 * fill an information block and a device record, then wraps the one-bit bitmap described in that
 * record as the context's drawing surface. The context holds the PrinterDevice, through which
 * capability queries read the information block and the document calls reach the driver's control
 * function by way of Escape. ExtDeviceMode and DeviceCapabilities need no context: they load the
 * driver for a single call and free it again.
 */
#include "platform/win16/printing.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi_internal.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"

namespace win16 {

// Held by shared pointers, one of them in the device context, so the driver stays loaded until the
// last holder lets go.
struct PrinterDevice {
  HINSTANCE module = 0;
  uint8_t info[gdiinfo::kSize] = {};
  // The device record; native pointers inside it need their alignment.
  std::unique_ptr<uint64_t[]> record;
  size_t record_size = 0;
  ControlProc control = nullptr;
  DisableProc disable = nullptr;
  // Set once the driver has initialised the record, so the destructor does not pass it one that
  // was never set up.
  bool enabled = false;

  void* Record() { return record.get(); }
  ~PrinterDevice() {
    // Has to come before FreeLibrary, because the function lies in the module that is freed there.
    if (enabled && disable != nullptr) disable(Record());
    // Module handles below 32 are error codes, with nothing loaded to free.
    if (module >= 32) FreeLibrary(module);
  }
};

namespace {

// Copies the bytes because the field may not be aligned. The result is signed; callers that read
// sizes or offsets cast it to uint16_t so that values above 32767 survive.
int16_t Word(const uint8_t* p, size_t at) {
  int16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return s.substr(a);
}

// Null for an unknown context and for one without a printer. The returned pointer also keeps the
// device alive during the caller's work.
std::shared_ptr<PrinterDevice> PrinterOf(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : dc->printer;
}

}  // namespace

HINSTANCE LoadPrinterDriver(const char* driver) {
  // 2 is the "file not found" code of LoadLibrary, and like any value below 32 it counts as
  // failure for the callers.
  if (driver == nullptr || *driver == '\0') return 2;
  std::string name = driver;
  // "PRN" becomes "PRN.DRV"; a name that contains a dot is taken as it is.
  if (name.find('.') == std::string::npos) name += ".DRV";
  return LoadLibrary(name.c_str());
}

// Each failure simply returns 0: dropping `printer` disables and unloads whatever had been set up
// by then.
HDC CreatePrinterDC(const char* driver, const char* device, const char* output, const void* devmode) {
  auto printer = std::make_shared<PrinterDevice>();
  printer->module = LoadPrinterDriver(driver);
  if (printer->module < 32) return 0;
  auto enable = reinterpret_cast<EnableProc>(GetProcAddress(printer->module, MAKEINTRESOURCE(5)));
  printer->disable = reinterpret_cast<DisableProc>(GetProcAddress(printer->module, MAKEINTRESOURCE(4)));
  printer->control = reinterpret_cast<ControlProc>(GetProcAddress(printer->module, MAKEINTRESOURCE(3)));
  // The disable function may be missing, as the destructor checks for it, but the other two are
  // required.
  if (enable == nullptr || printer->control == nullptr) return 0;
  // The first call, with 1, only fills the information block, which gives the size of the record;
  // the second, with 0, initialises the record itself.
  if (enable(printer->info, 1, device, output, devmode) == 0) return 0;
  const auto size = static_cast<uint16_t>(Word(printer->info, gdiinfo::kDeviceSize));
  if (size < devbitmap::kSize + 4) return 0;
  printer->record_size = size;
  // Rounded up to whole 8-byte units and zeroed: a size of 101 takes 13 units, or 104 bytes.
  printer->record.reset(new (std::nothrow) uint64_t[(size + 7) / 8]());
  if (!printer->record) return 0;
  if (enable(printer->Record(), 0, device, output, devmode) == 0) return 0;
  printer->enabled = true;

  // The surface the device's header describes.
  const auto* rec = static_cast<const uint8_t*>(printer->Record());
  const auto header_at = static_cast<uint16_t>(Word(rec, 2));
  // The header's offset comes from the driver, so it is checked against the record's size before
  // the header is read.
  if (Word(rec, 0) == 0 || header_at + devbitmap::kSize > size) return 0;
  const uint8_t* header = rec + header_at;
  uint8_t* bits = nullptr;
  std::memcpy(&bits, header + devbitmap::kBits, sizeof bits);
  const int width = Word(header, devbitmap::kWidth), height = Word(header, devbitmap::kHeight);
  const int stride = Word(header, devbitmap::kWidthBytes);
  // A row must hold all its pixels at one bit each: a width of 2401 needs a stride of at least 301
  // bytes.
  if (bits == nullptr || width <= 0 || height <= 0 || stride < (width + 7) / 8 ||
      header[devbitmap::kBitsPixel] != 1)
    return 0;
  Bitmap b;
  b.width = width;
  b.height = height;
  b.bpp = 1;
  b.stride = stride;
  // The surface draws straight into the driver's memory, which is why the context must hold
  // `printer` as long as it uses the bitmap.
  b.ext = bits;
  b.bottom_up = false;
  b.dpi_x = Word(printer->info, gdiinfo::kLogPixelsX);
  b.dpi_y = Word(printer->info, gdiinfo::kLogPixelsY);
  return AddContextOnSurface(b, [&](Dc& dc) { dc.printer = printer; });
}

HDC CreateIC(const char* driver, const char* device, const char* output, const void* devmode) {
  return CreateDC(driver, device, output, devmode);
}

// False means the context has no printer and `value` is untouched. An index not listed here is
// still answered, with 0.
bool PrinterDeviceCaps(HDC dc, int16_t index, int16_t* value) {
  const auto printer = PrinterOf(dc);
  if (!printer) return false;
  const uint8_t* info = printer->info;
  switch (index) {
    case TECHNOLOGY: *value = Word(info, gdiinfo::kTechnology); break;
    case HORZSIZE: *value = Word(info, gdiinfo::kHorzSize); break;
    case VERTSIZE: *value = Word(info, gdiinfo::kVertSize); break;
    case HORZRES: *value = Word(info, gdiinfo::kHorzRes); break;
    case VERTRES: *value = Word(info, gdiinfo::kVertRes); break;
    case BITSPIXEL: *value = Word(info, gdiinfo::kBitsPixel); break;
    case PLANES: *value = Word(info, gdiinfo::kPlanes); break;
    case NUMCOLORS: *value = Word(info, gdiinfo::kNumColors); break;
    case RASTERCAPS: *value = Word(info, gdiinfo::kRaster); break;
    case LOGPIXELSX: *value = Word(info, gdiinfo::kLogPixelsX); break;
    case LOGPIXELSY: *value = Word(info, gdiinfo::kLogPixelsY); break;
    default: *value = 0; break;
  }
  return true;
}

int16_t Escape(HDC dc, int16_t escape, int16_t /*count*/, const void* in, void* out) {
  const auto printer = PrinterOf(dc);
  if (!printer) return 0;
  return printer->control(printer->Record(), escape, in, out);
}

int16_t StartDoc(HDC dc, const DOCINFO* info) {
  DOCINFO copy;
  // Without `info` the driver gets a default DOCINFO.
  if (info != nullptr) copy = *info;
  return Escape(dc, STARTDOC, copy.lpszDocName == nullptr ? 0 : static_cast<int16_t>(std::strlen(copy.lpszDocName)),
                copy.lpszDocName, &copy);
}

// Pages begin where the last ended: nothing to tell the driver.
int16_t StartPage(HDC dc) { return PrinterOf(dc) ? 1 : SP_ERROR; }
int16_t EndPage(HDC dc) { return Escape(dc, NEWFRAME, 0, nullptr, nullptr); }
int16_t EndDoc(HDC dc) { return Escape(dc, ENDDOC, 0, nullptr, nullptr); }
int16_t AbortDoc(HDC dc) { return Escape(dc, ABORTDOC, 0, nullptr, nullptr); }

// The profile entry has the form "device,driver,port", such as "Printer,PRN,LPT1:". Both commas, a
// device and a driver are required, while the port may be empty. On failure the buffers are not
// written.
bool GetDefaultPrinter(char* device, int device_size, char* driver, int driver_size, char* port,
                       int port_size) {
  char line[256];
  GetProfileString("windows", "device", "", line, sizeof line);
  std::string s = line;
  const size_t a = s.find(','), b = a == std::string::npos ? a : s.find(',', a + 1);
  if (b == std::string::npos) return false;
  const std::string parts[3] = {Trim(s.substr(0, a)), Trim(s.substr(a + 1, b - a - 1)), Trim(s.substr(b + 1))};
  if (parts[0].empty() || parts[1].empty()) return false;
  auto put = [](const std::string& v, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set
    // separately; longer names are cut.
    std::strncpy(out, v.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
  };
  put(parts[0], device, device_size);
  put(parts[1], driver, driver_size);
  put(parts[2], port, port_size);
  return true;
}

int16_t ExtDeviceMode(HWND owner, const char* driver, DEVMODE* out, const char* device, const char* port,
                      const DEVMODE* in, const char* profile, UINT mode) {
  const HINSTANCE module = LoadPrinterDriver(driver);
  if (module < 32) return -1;
  auto proc = reinterpret_cast<ExtDeviceModeProc>(GetProcAddress(module, MAKEINTRESOURCE(90)));
  // A driver without this entry point gives -1, the same as one that cannot be loaded.
  const int16_t result = proc == nullptr ? -1 : proc(owner, module, out, device, port, in, profile, mode);
  FreeLibrary(module);
  return result;
}

DWORD DeviceCapabilities(const char* driver, const char* device, const char* port, UINT index, char* output,
                         const DEVMODE* devmode) {
  const HINSTANCE module = LoadPrinterDriver(driver);
  if (module < 32) return static_cast<DWORD>(-1);
  auto proc = reinterpret_cast<DeviceCapabilitiesProc>(GetProcAddress(module, MAKEINTRESOURCE(91)));
  // Here the failure value is -1 as a DWORD, 0xFFFFFFFF, which callers must test before using the
  // result as a count.
  const DWORD result = proc == nullptr ? static_cast<DWORD>(-1) : proc(device, port, index, output, devmode);
  FreeLibrary(module);
  return result;
}

}  // namespace win16
