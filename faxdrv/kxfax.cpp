// The job flow: the client handshake, the document number, the page names
// and the job escapes.
#include "faxdrv/kxfax.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/drives.h"
#include "platform/unidrv/device_record.h"
#include "platform/win16/atoms.h"
#include "platform/win16/desk.h"
#include "platform/win16/files.h"
#include "platform/win16/modules.h"
#include "platform/win16/printing.h"
#include "platform/win16/profile.h"

using namespace win16;

namespace faxdrv {
namespace {

constexpr char kClientClass[] = "KXClass";
constexpr char kIni[] = "KX2.INI";
constexpr char kSection[] = "Quenlor";
constexpr char kLoginMessage[] = "Please login and configure Velmira";
constexpr UINT kShowNoActivate = 4;  // SW_SHOWNOACTIVATE
constexpr DWORD kInitialBuffer = 0x8000;
constexpr size_t kCounterRecord = 1032, kCounterWordAt = 1026;
// What the path buffers must hold beyond the directory: the page name
// template "\DOCS\S%4.4x%3.3d.%3.3x" formatted (20 characters), and the
// counter file "\CABINETS\" + an 8-character name + ".$NR" (22 of 26).
constexpr size_t kTemplateExtra = 20, kCounterExtra = 26;

void Box(const char* text, const char* caption) { MessageBox(GetFocus(), text, caption, MB_OK); }

std::string QuenlorDirectory() {
  char buffer[256] = {};
  GetPrivateProfileString(kSection, "QuenlorDirectory", "", buffer, sizeof buffer, kIni);
  return buffer;
}

// The directory as a path buffer of 144 bytes holds it with `extra`
// characters after it; false (after the login message) when it does not.
bool DirectoryFits(const std::string& directory, size_t extra) {
  // With kCounterExtra the sum lets through at most 117 characters (117 + 26 = 143), with
  // kTemplateExtra at most 123; one byte of the 144 is left for the closing zero.
  if (directory.size() <= 127 && directory.size() + extra < 144) return true;
  Box(kLoginMessage, directory.substr(0, 60).c_str());
  return false;
}

// Asks the client window for the user's number and name and builds the counter file path that
// NextDocumentNumber opens. client_check is cleared first and set again on each failing path, so
// Control repeats the handshake at its next escape until one succeeds.
bool Handshake() {
  DriverState& d = Driver();
  const HWND client = FindWindow(kClientClass, nullptr);
  d.client_check = 0;
  if (client == 0) {
    // Starting the client does not complete the handshake: this call still fails, and a later
    // escape looks for the window again.
    const std::string command = QuenlorDirectory() + "\\kx.exe /HIDE";
    WinExec(command.c_str(), kShowNoActivate);
    d.client_check = 1;
    return false;
  }
  d.fax_type = static_cast<WORD>(GetPrivateProfileInt(kSection, "FaxTypePCX", 0, kIni));
  d.user_number = static_cast<WORD>(SendMessage(client, RegisterWindowMessage("KXGETUSER"), 0xFFFF, 0));
  const std::string directory = QuenlorDirectory();
  if (!DirectoryFits(directory, kCounterExtra)) {
    d.client_check = 1;
    return false;
  }
  // The zero fill ends the string: the copy below leaves the terminator out, and strcat needs it.
  std::memset(d.counter_file_path, 0, sizeof d.counter_file_path);
  std::memcpy(d.counter_file_path, directory.c_str(), directory.size());
  const auto atom = static_cast<ATOM>(SendMessage(client, RegisterWindowMessage("KXGETUSERNAME"), 0, 0));
  std::memset(d.user_name, 0, sizeof d.user_name);
  if (GlobalGetAtomName(atom, d.user_name, sizeof d.user_name) == 0) {
    d.client_check = 1;
    return false;
  }
  // The name becomes part of a file name: only a plain 8.3 name part.
  if (!dos::IsPlainName(std::string(d.user_name) + ".$NR")) {
    Box(kLoginMessage, d.counter_file_path);
    d.client_check = 1;
    return false;
  }
  std::strcat(d.counter_file_path, "\\CABINETS\\");
  std::strcat(d.counter_file_path, d.user_name);
  std::strcat(d.counter_file_path, ".$NR");
  return true;
}

// Starts a page with a zeroed buffer of 32,768 bytes, locked until FreePageBuffer so that
// write_pointer stays valid. The reset of scan_lines matters to PageEnd and EndDocument, which
// take zero lines to mean that there is nothing to write.
bool AllocatePageBuffer() {
  JobState& j = Driver().job;
  j.buffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kInitialBuffer);
  if (j.buffer == 0) return false;
  j.write_pointer = static_cast<uint8_t*>(GlobalLock(j.buffer));
  j.buffer_size = kInitialBuffer;
  j.bytes_used = 0;
  j.scan_lines = 0;
  j.rows_lost = false;
  return true;
}

void FreePageBuffer() {
  JobState& j = Driver().job;
  if (j.buffer != 0) {
    GlobalUnlock(j.buffer);
    GlobalFree(j.buffer);
  }
  j.buffer = 0;
  j.write_pointer = nullptr;
}

void NamePage(int page) {
  DriverState& d = Driver();
  const std::string name = PageFileName(d.page_name_template, page);
  std::memset(d.job.page_file_name, 0, sizeof d.job.page_file_name);
  std::memcpy(d.job.page_file_name, name.c_str(), std::min(name.size(), sizeof d.job.page_file_name - 1));
}

int16_t StartDocument(void*& out, DOCINFO& replacement) {
  DriverState& d = Driver();
  const std::string directory = QuenlorDirectory();
  if (!DirectoryFits(directory, kTemplateExtra)) {
    d.client_check = 1;
    return -1;
  }
  WORD number = 0;
  if (!NextDocumentNumber(number)) {
    d.client_check = 1;
    return -1;
  }
  d.document_number = number;
  char tail[48];
  // The doubled percent sign survives this formatting as the page placeholder for PageFileName.
  // Number 0x1A and user 5 give \DOCS\S001a%3.3d.005, and page 1 then becomes S001a001.005, the
  // same name that first_page_name holds.
  std::snprintf(tail, sizeof tail, "\\DOCS\\S%4.4x%%3.3d.%3.3x", number, d.user_number);
  std::memset(d.page_name_template, 0, sizeof d.page_name_template);
  std::snprintf(d.page_name_template, sizeof d.page_name_template, "%s%s", directory.c_str(), tail);
  std::snprintf(d.first_page_name, sizeof d.first_page_name, "S%4.4x001.%3.3x", number, d.user_number);
  d.page_counter = 1;
  NamePage(d.page_counter++);
  d.pages_written = 0;
  if (!AllocatePageBuffer()) {
    Box("Unable to alloc initial mem bufer", "Debug");
    return -1;
  }
  replacement = DOCINFO{};
  // Unidrv gets this record instead of the caller's, which sends its own output to the null
  // device. The 16-bit structure takes 10 bytes: a 2-byte integer and two 4-byte far pointers.
  replacement.cbSize = 10;
  replacement.lpszDocName = nullptr;
  replacement.lpszOutput = "nul";
  out = &replacement;
  return 0;
}

int16_t PageEnd() {
  DriverState& d = Driver();
  JobState& j = d.job;
  const DWORD lines = j.scan_lines;
  if (lines != 0 && !Dib2Fax()) {
    if (!j.rows_lost) Box("Dib2Fax return an error", "Debug");
    return -1;
  }
  FreePageBuffer();
  // The counter runs one ahead of the page being filled, and a blank page gives its number back.
  // With fax type 0, a blank page 1 takes the counter from 2 to 1, and the next page is named 1
  // again.
  if (lines == 0) --d.page_counter;
  if (d.fax_type == 0) NamePage(d.page_counter++);
  if (!AllocatePageBuffer()) {
    Box("Alloc error in newpage", "Debug");
    return -1;
  }
  return 0;
}

int16_t EndDocument() {
  DriverState& d = Driver();
  const HWND client = FindWindow(kClientClass, nullptr);
  const UINT handed = RegisterWindowMessage("KXIIDEV2");
  // scan_lines is zero when PageEnd has already finished the last page, so nothing is written for
  // the empty buffer that followed it.
  if (d.job.scan_lines != 0 && !Dib2Fax()) {
    if (!d.job.rows_lost) Box("Dib2Fax failed in ENDDOC", "Debug");
    return -1;
  }
  FreePageBuffer();
  // A posted message carries just numbers, so the name travels as a global atom. After a
  // successful post the atom must stay, because the client reads it later; it is deleted here when
  // nothing was posted.
  const ATOM atom = GlobalAddAtom(d.first_page_name);
  if (atom == 0) {
    Box("Velmira.drv GlobalAtom failed", "Fatal Error");
    return -1;
  }
  // Without a client to take the fax it stays in DOCS, and the user is told.
  if (client == 0 || !PostMessage(client, handed, atom, 0)) {
    GlobalDeleteAtom(atom);
    const std::string text = "The Velmira client is not running: the fax " + std::string(d.first_page_name) +
                             " is kept in the DOCS directory";
    Box(text.c_str(), "Velmira Driver");
    d.client_check = 1;
    return -1;
  }
  return 0;
}

// An aborted job leaves no page behind: its buffer is freed and the pages
// written so far are deleted.
void AbortDocument() {
  DriverState& d = Driver();
  FreePageBuffer();
  // Without this a following ENDDOC would call Dib2Fax with the buffer already freed.
  d.job.scan_lines = 0;
  // Fax type 0 has a file for each page, numbered from 1. Other types keep the first page's name
  // for the whole job, so three pages written still mean one file to delete.
  const int pages = d.fax_type == 0 ? d.pages_written : (d.pages_written > 0 ? 1 : 0);
  for (int k = 1; k <= pages; ++k) {
    OFSTRUCT of;
    OpenFile(PageFileName(d.page_name_template, k).c_str(), of, OF_DELETE);
  }
  d.pages_written = 0;
}

unidrv::ControlProc UnidrvControl() { return reinterpret_cast<unidrv::ControlProc>(Unidrv(3)); }

}  // namespace

// The module's own, destroyed when the module is unloaded.
DriverState& Driver() {
  static DriverState state;
  return state;
}

// Handles below 32 are Windows error codes. When one library fails to load, the other is released
// too, and both handles end at 0.
bool LoadLibraries(HINSTANCE self) {
  DriverState& d = Driver();
  d.module = self;
  d.unidrv = LoadLibrary("UNIDRV.DLL");
  d.imgx = LoadLibrary("IMGX.DLL");
  if (d.unidrv >= 32 && d.imgx >= 32) return true;
  FreeLibraries();
  return false;
}

void FreeLibraries() {
  DriverState& d = Driver();
  if (d.unidrv >= 32) FreeLibrary(d.unidrv);
  if (d.imgx >= 32) FreeLibrary(d.imgx);
  d.unidrv = d.imgx = 0;
}

void* Unidrv(int ordinal) {
  const HINSTANCE u = Driver().unidrv;
  return u < 32 ? nullptr : GetProcAddress(u, MAKEINTRESOURCE(static_cast<UINT>(ordinal)));
}

std::string PageFileName(const char* page_template, int page) {
  char name[266];
  std::snprintf(name, sizeof name, page_template, page);
  return name;
}

// Succeeds once the raised count is written and the file closed without error. number may be set
// on failure too, so callers must go by the result.
bool NextDocumentNumber(WORD& number) {
  DriverState& d = Driver();
  uint8_t record[kCounterRecord] = {};
  OFSTRUCT of;
  // Exclusive sharing keeps others out between the read and the write, so two jobs cannot take the
  // same number.
  const HFILE file = OpenFile(d.counter_file_path, of, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  if (file == HFILE_ERROR) {
    Box(kLoginMessage, d.counter_file_path);
    return false;
  }
  bool ok = _llseek(file, 0, 0) == 0 && _lread(file, record, kCounterRecord) == kCounterRecord;
  if (ok) {
    uint8_t original[kCounterRecord];
    std::memcpy(original, record, kCounterRecord);
    // The count is stored low byte first and wraps at 16 bits: bytes FF 00 read as 255, become 256
    // and go back as 00 01, while 65,535 becomes 0.
    const WORD next = static_cast<WORD>((record[kCounterWordAt] | (record[kCounterWordAt + 1] << 8)) + 1);
    record[kCounterWordAt] = static_cast<uint8_t>(next);
    record[kCounterWordAt + 1] = static_cast<uint8_t>(next >> 8);
    ok = _llseek(file, 0, 0) == 0 && _lwrite(file, record, kCounterRecord) == kCounterRecord;
    if (!ok) {
      // A write cut short: the record as it was.
      if (_llseek(file, 0, 0) == 0) _lwrite(file, original, kCounterRecord);
    }
    number = next;
  }
  if (_lclose(file) == HFILE_ERROR) ok = false;
  if (!ok) Box(kLoginMessage, d.counter_file_path);
  return ok;
}

// Does the fax side of an escape first and stops with -1 if that fails. Otherwise the escape goes
// on to unidrv, also when it has no case here, and unidrv's result is returned.
int16_t Control(void* device, int16_t escape, const void* in, void* out) {
  DriverState& d = Driver();
  if (d.client_check && !Handshake()) return -1;
  // Declared outside the switch because after STARTDOC out points to it, and it must last until
  // the unidrv call below.
  DOCINFO replacement;
  switch (escape) {
    case NEWFRAME:
      if (PageEnd() != 0) return -1;
      break;
    case NEXTBAND:
      if (out != nullptr) {
        const RECT* r = static_cast<const RECT*>(out);
        // An empty rectangle, such as 0, 0, 0, 0, ends the page. It is tested as the caller passed
        // it, before unidrv handles the escape.
        if (r->right <= r->left || r->bottom <= r->top) {
          if (PageEnd() != 0) return -1;
        }
      }
      break;
    case STARTDOC:
      if (StartDocument(out, replacement) != 0) return -1;
      break;
    case ENDDOC:
      if (EndDocument() != 0) return -1;
      break;
    case ABORTDOC:
      AbortDocument();
      break;
  }
  unidrv::ControlProc control = UnidrvControl();
  return control == nullptr ? -1 : control(device, escape, in, out);
}

namespace {
// What ENABLE keeps of the device information: 1000 / dots per inch.
WORD g_kept_x = 0, g_kept_y = 0;
}  // namespace

// GDI calls this once with bit 0 of style set, to get the device information, and again to set up
// the device itself. The second call stores the values kept by the first, so the order matters.
UINT Enable(void* device, UINT style, const char* device_type, const char* output, const void* data) {
  auto enable = reinterpret_cast<unidrv::EnableProc>(Unidrv(5));
  if (enable == nullptr) return 0;
  unidrv::MiniDriverRecord mini;
  mini.size = 8;
  mini.module = GetModuleHandle("KXFAX");
  mini.dump = &FnDump;
  const UINT result = enable(device, style, device_type, output, data, &mini);
  if (result == 0) return result;
  if (style & 1) {
    const auto* info = static_cast<const uint8_t*>(device);
    const int dpi_x = unidrv::Get<int16_t>(info, gdiinfo::kLogPixelsX);
    const int dpi_y = unidrv::Get<int16_t>(info, gdiinfo::kLogPixelsY);
    // Whole division drops the remainder: 200 dots per inch gives 5 and 300 gives 3. A resolution
    // of zero or less gives 0 instead of a division by zero.
    g_kept_x = static_cast<WORD>(dpi_x > 0 ? 1000 / dpi_x : 0);
    g_kept_y = static_cast<WORD>(dpi_y > 0 ? 1000 / dpi_y : 0);
    return result;
  }
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
  if (block == 0) return 0;
  auto* words = static_cast<uint8_t*>(GlobalLock(block));
  unidrv::Put<WORD>(words, 0, g_kept_x);
  unidrv::Put<WORD>(words, 2, g_kept_y);
  unidrv::Put<WORD>(device, unidrv::kMiniHandleAt, block);
  // The block stays locked while the device holds this pointer; Disable unlocks and frees it
  // through the handle stored with it.
  unidrv::Put<void*>(device, unidrv::kMiniPointerAt, words);
  return result;
}

void Disable(void* device) {
  if (device != nullptr) {
    const auto block = unidrv::Get<WORD>(device, unidrv::kMiniHandleAt);
    if (block != 0) {
      GlobalUnlock(block);
      GlobalFree(block);
      // Cleared so that neither unidrv's disable, called below, nor a repeated Disable finds a
      // block already freed.
      unidrv::Put<WORD>(device, unidrv::kMiniHandleAt, 0);
      unidrv::Put<void*>(device, unidrv::kMiniPointerAt, nullptr);
    }
  }
  FreePageBuffer();
  if (auto disable = reinterpret_cast<unidrv::DisableProc>(Unidrv(4))) disable(device);
}

int16_t Wep(int16_t) {
  // A Control call after this one has to pass the handshake again.
  Driver().client_check = 1;
  return 1;
}

}  // namespace faxdrv
