// The driver module VELMIRA.DRV (module name KXFAX): its exports by name
// and ordinal, its printer description resources and its library entry.
#include <vector>

#include "faxdrv/kxfax.h"
#include "platform/unidrv/minidriver_tables.h"
#include "platform/unidrv/unidrv_entries.h"
#include "platform/win16/modules.h"

using namespace win16;
using namespace unidrv;

namespace {

// Description refers to these strings by number: 1 as the model name, 257 as the resolution name
// and 258 as the paper source name. An id changed here has to change there too.
const StringResource kStrings[] = {
    {1, "Velmira 2.11"},
    {257, "Fax Standard 200 dpi"},
    {258, " "},
};

const char kDescription[] = "DDRV Velmira 2.11";

// Fills in the printer's properties as plain values; Tables turns the result into the binary table
// and font resources that the module registers.
PrinterDescription Description() {
  PrinterDescription d;
  d.version = 0x0101;
  d.master_x = d.master_y = 200;
  d.dpi_x = d.dpi_y = 200;
  d.model_name_id = 1;
  d.resolution_name_id = 257;
  d.source_name_id = 258;
  // The sizes are dots at 200 dpi: 1700 x 2200 is 8.5 x 11 inches and 1700 x 2800 is 8.5 x 14. The
  // first entry, 1654 x 2338, gives the default page width the print dialog test expects, and the
  // two sides change places for a landscape page.
  d.papers = {{9, 1654, 2338, true}, {1, 1700, 2200, false}, {5, 1700, 2800, false}};
  d.text_qualities = {1};
  d.max_copies = 1;
  DeviceFont roman;
  roman.face = "Roman 10cpi";
  roman.points = 10;
  // The measures that follow are in 1/720 inch. A width of 72 gives 720 / 72 = 10 characters per
  // inch, and a height of 100 is 100/720 inch, which is 10 points. The ascent of 70 leaves 30
  // units below the baseline.
  roman.units_per_inch = 720;
  roman.width = 72;
  roman.height = 100;
  roman.ascent = 70;
  roman.external_leading = 20;
  roman.weight = 400;
  roman.charset = 0;
  roman.first = 32;
  roman.last = 255;
  roman.default_char = 46;
  roman.break_char = 32;
  roman.fixed_pitch = true;
  roman.select = {0x1B, 0x6B, 0x00, 0x1B, 0x21, 0x00};
  d.fonts = {roman};
  return d;
}

// Owns the bytes the resources point at. The entries hold raw pointers into the two vectors, so
// the vectors must not be resized after the constructor, and a copy of this object would still
// point into the one it was copied from.
struct Tables {
  std::vector<uint8_t> table, font;
  Resource resources[3];
  Tables() {
    const PrinterDescription d = Description();
    table = BuildTable(d, {0x1B, 0x30});
    font = BuildFont(d.fonts.front());
    resources[0] = Resource{kTableResourceType, 1, table.data(), table.size()};
    resources[1] = Resource{kFontResourceType, 1, font.data(), font.size()};
    // sizeof counts the closing null as well, so this resource is 18 bytes long for 17 characters
    // of text.
    resources[2] = Resource{10, 0, kDescription, sizeof kDescription, "DESCRIPTION"};
  }
};

// A static local gives the tables a fixed address from the first call on, which the registered
// resource pointers depend on.
Tables& ModuleTables() {
  static Tables tables;
  return tables;
}

// P must match the real signature of the procedure behind the ordinal, since the cast checks
// nothing. The lookup is made anew at each call, and a null result is left to the forwarder, which
// then returns its own failure value.
template <typename P>
P Forward(int ordinal) {
  return reinterpret_cast<P>(faxdrv::Unidrv(ordinal));
}

// Finds the module by the name LoadKxFax registers, so the two strings have to stay the same.
HINSTANCE Self() { return GetModuleHandle("KXFAX"); }

}  // namespace

extern "C" {

// This export and the next four, up to WEP, lead to the driver's own code. The exports after them
// hand their arguments to the universal driver.
int16_t CONTROL(void* device, int16_t escape, const void* in, void* out) {
  return faxdrv::Control(device, escape, in, out);
}
UINT ENABLE(void* device, UINT style, const char* device_type, const char* output, const void* data) {
  return faxdrv::Enable(device, style, device_type, output, data);
}
void DISABLE(void* device) { faxdrv::Disable(device); }
int16_t FNDUMP(void* device, POINT* cursor, WORD mode) { return faxdrv::FnDump(device, cursor, mode); }
int16_t WEP(int16_t n) { return faxdrv::Wep(n); }

int16_t DEVBITBLT(void* a, int16_t b, int16_t c, void* d, int16_t e, int16_t f, int16_t g, int16_t h, DWORD i,
                  void* j, void* k) {
  auto p = Forward<BitBltProc>(1);
  return p ? p(a, b, c, d, e, f, g, h, i, j, k) : 0;
}
DWORD COLORINFO(void* a, DWORD b, DWORD* c) {
  auto p = Forward<ColorInfoProc>(2);
  return p ? p(a, b, c) : 0;
}
int16_t ENUMDFONTS(void* a, const char* b, FontCallback c, void* d) {
  auto p = Forward<EnumDFontsProc>(6);
  return p ? p(a, b, c, d) : 0;
}
int16_t ENUMOBJ(void* a, int16_t b, void* c, void* d) {
  auto p = Forward<EnumObjProc>(7);
  return p ? p(a, b, c, d) : 0;
}
int16_t OUTPUT(void* a, int16_t b, int16_t c, POINT* d, void* e, void* f, void* g, RECT* h) {
  auto p = Forward<OutputProc>(8);
  return p ? p(a, b, c, d, e, f, g, h) : 0;
}
DWORD PIXEL(void* a, int16_t b, int16_t c, DWORD d, void* e) {
  auto p = Forward<PixelProc>(9);
  // The fallback is not 0 here, because 0 is itself a colour value.
  return p ? p(a, b, c, d, e) : 0x80000000;
}
int16_t REALIZEOBJECT(void* a, int16_t b, void* c, void* d, void* e) {
  auto p = Forward<RealizeObjectProc>(10);
  return p ? p(a, b, c, d, e) : 0;
}
int16_t STRBLT(void* a, int16_t b, int16_t c, RECT* d, const char* e, int16_t f, void* g, void* h, void* i) {
  auto p = Forward<StrBltProc>(11);
  return p ? p(a, b, c, d, e, f, g, h, i) : 0;
}
int16_t SCANLR(void* a, int16_t b, int16_t c, DWORD d, WORD e) {
  auto p = Forward<ScanLRProc>(12);
  // 0 would be a valid position, so a missing procedure answers -1.
  return p ? p(a, b, c, d, e) : -1;
}
void DEVICEMODE(HWND a, HINSTANCE b, const char* c, const char* d) {
  if (auto p = Forward<unidrv::DeviceModeProc>(13)) p(a, b, c, d);
}
DWORD DEVEXTTEXTOUT(void* a, int16_t b, int16_t c, RECT* d, const char* e, int16_t f, void* g, void* h, void* i,
                    int16_t* j, RECT* k, UINT l) {
  auto p = Forward<ExtTextOutProc>(14);
  return p ? p(a, b, c, d, e, f, g, h, i, j, k, l) : 0;
}
// The first and last character codes go on as 8-bit values.
int16_t DEVGETCHARWIDTH(void* a, int16_t* b, WORD first, WORD last, void* e, void* f, void* g) {
  auto p = Forward<GetCharWidthProc>(15);
  return p ? p(a, b, static_cast<uint8_t>(first), static_cast<uint8_t>(last), e, f, g) : 0;
}
int16_t DEVICEBITMAPBITS(void* a, WORD b, WORD c, WORD d, void* e, void* f, void* g, void* h) {
  auto p = Forward<DeviceBitmapBitsProc>(19);
  return p ? p(a, b, c, d, e, f, g, h) : 0;
}
int16_t CREATEDIBITMAP() {
  auto p = Forward<CreateDIBitmapProc>(20);
  return p ? p() : 0;
}
int16_t SETDIBITSTODEVICE(void* a, WORD b, WORD c, WORD d, WORD e, RECT* f, void* g, void* h, void* i, void* j) {
  auto p = Forward<SetDIBitsToDeviceProc>(21);
  return p ? p(a, b, c, d, e, f, g, h, i, j) : 0;
}
int16_t STRETCHDIB(void* a, WORD b, WORD c, WORD d, WORD e, WORD f, WORD g, WORD h, WORD i, WORD j, void* k, void* l,
                   void* m, DWORD n, void* o, void* q, RECT* r) {
  auto p = Forward<StretchDIBProc>(28);
  return p ? p(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, q, r) : 0;
}
int16_t EXTDEVICEMODE(HWND a, HINSTANCE b, DEVMODE* c, const char* d, const char* e, const DEVMODE* f,
                      const char* g, UINT h) {
  auto p = Forward<unidrv::ExtDeviceModeProc>(90);
  // A negative result is how ExtDeviceMode reports failure.
  return p ? p(a, b, c, d, e, f, g, h) : -1;
}
// The driver's own module is added as the last argument.
DWORD DEVICECAPABILITIES(const char* a, const char* b, UINT c, char* d, const DEVMODE* e) {
  auto p = Forward<unidrv::DeviceCapabilitiesProc>(91);
  return p ? p(a, b, c, d, e, Self()) : static_cast<DWORD>(-1);
}
// The driver's own module is put before the one argument.
int16_t QUERYDEVICENAMES(char* names) {
  auto p = Forward<QueryDeviceNamesProc>(92);
  return p ? p(Self(), names) : 0;
}
int16_t ADVANCEDSETUPDIALOG(HWND a, HINSTANCE b, const DEVMODE* c, DEVMODE* d) {
  auto p = Forward<AdvancedSetupDialogProc>(93);
  return p ? p(a, b, c, d) : 0;
}
int16_t DEVINSTALL(HWND a, const char* b, const char* c, const char* d) {
  auto p = Forward<DevInstallProc>(94);
  return p ? p(a, b, c, d) : 0;
}

}  // extern "C"

namespace {

// A forwarder has the same ordinal here as the procedure it calls in UNIDRV: STRETCHDIB is 28 in
// this table and asks Forward for 28. The names are those of the extern "C" functions above, which
// C linkage keeps unmangled.
const ExportOrdinal kOrdinals[] = {
    {1, "DEVBITBLT"},       {2, "COLORINFO"},        {3, "CONTROL"},          {4, "DISABLE"},
    {5, "ENABLE"},          {6, "ENUMDFONTS"},       {7, "ENUMOBJ"},          {8, "OUTPUT"},
    {9, "PIXEL"},           {10, "REALIZEOBJECT"},   {11, "STRBLT"},          {12, "SCANLR"},
    {13, "DEVICEMODE"},     {14, "DEVEXTTEXTOUT"},   {15, "DEVGETCHARWIDTH"}, {16, "WEP"},
    {19, "DEVICEBITMAPBITS"}, {20, "CREATEDIBITMAP"}, {21, "SETDIBITSTODEVICE"}, {28, "STRETCHDIB"},
    {90, "EXTDEVICEMODE"},  {91, "DEVICECAPABILITIES"}, {92, "QUERYDEVICENAMES"},
    {93, "ADVANCEDSETUPDIALOG"}, {94, "DEVINSTALL"},  {100, "FNDUMP"},
};

// The library entry: the module announces itself with its strings and
// resources, and loads the universal driver and the image library as its
// imports; without them it does not load.
__attribute__((constructor)) void LoadKxFax() {
  // Registration comes first because the later steps need the instance handle it returns. The
  // function runs by itself when the shared object is loaded.
  const HINSTANCE instance = RegisterModule("KXFAX", kStrings, sizeof kStrings / sizeof kStrings[0]);
  RegisterExportOrdinals(instance, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
  Tables& t = ModuleTables();
  RegisterResources(instance, t.resources, 3);
  // LoadLibraries fails when UNIDRV or IMGX is missing, and the module then withdraws instead of
  // staying loaded with nothing to forward to.
  if (!faxdrv::LoadLibraries(instance)) RefuseModule(instance);
}

// Runs when the shared object is unloaded and releases the libraries LoadKxFax took.
__attribute__((destructor)) void UnloadKxFax() { faxdrv::FreeLibraries(); }

}  // namespace
