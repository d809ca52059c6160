// KXFAX, the fax printer's driver: a minidriver over the universal printer
// driver. It watches the job escapes, asks the Windows client who prints,
// takes a document number from the user's cabinet counter file, collects
// the rendered bands of each page and writes the page as a fax image in the
// shared DOCS directory, and hands the first page's name to the client.
//
// One job at a time; all job state lives in the driver's one data area.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unidrv/unidrv_entries.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/types.h"
#include "platform/win16/user.h"

namespace faxdrv {

using win16::DWORD;
using win16::HGLOBAL;
using win16::HINSTANCE;
using win16::UINT;
using win16::WORD;

// The page being collected.
struct JobState {
  char page_file_name[266] = {};
  DWORD buffer_size = 0;
  DWORD bytes_used = 0;
  DWORD scan_lines = 0;
  HGLOBAL buffer = 0;
  uint8_t* write_pointer = nullptr;
  WORD bitmap_header_size = 0;
  bool rows_lost = false;  // a scan line could not be stored (the low-memory box was shown)
};

// The driver's data area.
struct DriverState {
  WORD client_check = 1;
  WORD fax_type = 0;
  WORD user_number = 0;
  char user_name[13] = {};
  char counter_file_path[144] = {};
  char page_name_template[144] = {};
  char first_page_name[16] = {};
  WORD document_number = 0;
  WORD page_counter = 0;
  WORD band_orientation = 0;
  JobState job;
  // Pages of the document written so far (for ABORTDOC's clean-up).
  WORD pages_written = 0;

  HINSTANCE module = 0;   // the driver's own
  HINSTANCE unidrv = 0;
  HINSTANCE imgx = 0;
};

DriverState& Driver();

// Loads UNIDRV.DLL and IMGX.DLL, as the driver's imports; false when one is
// missing (the driver then refuses to load).
bool LoadLibraries(HINSTANCE self);
void FreeLibraries();

// The entry points.
int16_t Control(void* device, int16_t escape, const void* in, void* out);
UINT Enable(void* device, UINT style, const char* device_type, const char* output, const void* data);
void Disable(void* device);
int16_t FnDump(void* device, win16::POINT* cursor, WORD mode);
int16_t Wep(int16_t);

// The pieces of the job flow, for tests.
// The new document number, false on failure (after the login message): a
// number of its own, so that 0xFFFF is a number like any other.
bool NextDocumentNumber(WORD& number);
std::string PageFileName(const char* page_template, int page);
DWORD AppendBandRow(void* device, const uint8_t* scan_line, DWORD byte_count);
uint8_t* HugeStep(uint8_t* pointer, int segment_index);
int Dib2Fax();
// Turns a landscape page: rows of `width` dots, `height` rows (1728); the
// new block's handle (0 when memory is short), the header's width and
// height rewritten.
HGLOBAL RotatePage(const uint8_t* rows, uint8_t* header);

// A procedure of UNIDRV by ordinal (null when missing).
void* Unidrv(int ordinal);

}  // namespace faxdrv
