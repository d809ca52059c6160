// The IMDL reader interface: the entry points that every image reader plug-in
// exports by name, the records it exchanges with its host and its result
// codes.
//
// `ImdlDibInfo` and `ImdlProgress` are the host's records in memory: their
// fields are in the documented order, and the far pointers they carry are
// native pointers, so they are in-process forms, never written out as bytes.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"

// Result codes of the entry points.
enum ImdlResult : int16_t {
  kImdlOk = 1,
  kImdlNotTiff = 2,          // byte order mark wrong
  kImdlReadError = 3,        // read error, bad header, unexpected end of data
  kImdlCannotReopen = 4,
  kImdlNoPrint = 5,
  kImdlNoMemory = 6,
  kImdlBadHandle = 8,
  kImdlUnsupported = 9,      // unsupported option; IMDLESCAPE's fixed result
  kImdlBadRow = 10,          // a row does not decode to its width
  kImdlNoPage = 16,
};

// Filled by IMDLBUILDDIBHEAD; the fields marked as the host's are left alone.
struct ImdlDibInfo {
  uint8_t host_head[4];         // the host's
  void* bitmap_info;            // locked block: BITMAPINFOHEADER + colour table; the host's from then on
  uint16_t zero;                // 0
  int32_t width;                // dots
  int32_t height;               // rows
  uint8_t host_fields[36];      // the host's
  uint16_t pages;               // number of pages (readers that have pages)
};

// Called as the rows come in: the host's word, the percentage done, the
// host's value.
using ImdlProgressProc = void (*)(uint16_t word, uint16_t percent, uint32_t value);

// Optional progress record of IMDLREAD_ROWS.
struct ImdlProgress {
  ImdlProgressProc callback;    // or null
  int32_t step;                 // bytes between two calls of the callback
  int32_t total;                // bytes of the whole job
  int32_t done;                 // bytes done so far
  int32_t since_last;           // bytes read since the last call
  uint32_t host_value;          // passed back
  uint16_t host_word;           // passed back
};

// The entry points, as a host resolves them by name.
extern "C" {
using IMDLSET_EXT_PROC = int16_t (*)(int16_t, const char*);
using IMDLINIT_IMAGE_PROC = int16_t (*)(const char* name, win16::HGLOBAL* image, win16::HFILE file,
                                        int32_t start, int32_t size);
using IMDLCLOSE_IMAGE_PROC = int16_t (*)(win16::HGLOBAL image);
using IMDLOPEN_PROC = int16_t (*)(win16::HGLOBAL image, int16_t unused);
using IMDLCLOSE_KEEP_PROC = int16_t (*)(win16::HGLOBAL image);
using IMDLREAD_ROWS_PROC = int16_t (*)(win16::HGLOBAL image, uint8_t* buffer, uint16_t rows,
                                       uint16_t bytes_per_row, uint16_t byte_offset,
                                       ImdlProgress* progress);
using IMDLSET_ROW_PROC = int16_t (*)(win16::HGLOBAL image, uint16_t row);
using IMDLBUILDDIBHEAD_PROC = int16_t (*)(win16::HGLOBAL image, ImdlDibInfo* info);
using IMDLPRINT_PROC = int16_t (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
using IMDLRENDER_PROC = int16_t (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
using IMDLERROR_STRING_PROC = int16_t (*)(char* buffer, int16_t size);
using IMDLGET_VER_PROC = const char* (*)();
using IMDLIMG_NAME_PROC = int16_t (*)(win16::HGLOBAL image, win16::HGLOBAL* name);
using IMDLESCAPE_PROC = int16_t (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
using IMDLSET_PAGE_PROC = int16_t (*)(win16::HGLOBAL image, int16_t page);
using IMDLGET_PAGE_PROC = int16_t (*)(win16::HGLOBAL image, int16_t* page);
using IMDLVERIFY_IMG_PROC = int16_t (*)(const uint8_t* bytes, int16_t unused);
using WGETC_PROC = int16_t (*)(win16::HFILE file);
using WEP_PROC = void (*)(int16_t);
}

// String 1000 of every reader: the file dialog filter.
constexpr win16::UINT kImdlFilterString = 1000;
