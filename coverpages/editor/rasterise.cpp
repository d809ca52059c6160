/*
 * Draws a cover page into a fax bitmap for another program and has it written as an image file.
 * RunRasteriseMode broadcasts a shared request block, reads the partner window and file names from
 * it and opens the document. RasteriseCoverPage then draws the items, replacing field objects with
 * text from the request, and passes the bitmap to WriteFaxImage. The partner is kept informed by
 * messages along the way, so their order matters, and the request must stay locked until the
 * drawing is done.
 */
#include "coverpages/editor/rasterise.h"

#include <cstring>
#include <string>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cover_field_name.h"
#include "coverpages/editor/cover_page_request.h"
#include "faxdrv/fax_page.h"
#include "platform/win16/desk.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"

namespace cover {

namespace dib = faxdrv::fax_page_dib;
using win16::HGLOBAL;
using win16::HWND;
using win16::UINT;
using win16::WORD;

namespace {

constexpr UINT MB_ICONEXCLAMATION = 0x0030;
const char* const kCaption = "Velmira Cover Page Editor";
const char* const kFieldClass = "{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}";

void Say(const char* text) { win16::MessageBox(0, text, kCaption, win16::MB_OK | MB_ICONEXCLAMATION); }

// The fields in the order names are matched.
struct NamedField {
  std::string_view name;
  const records::Field* field;
};
const NamedField kMatchOrder[] = {
    {"@To", &kRequestName},         {"@From", &kRequestSender},
    {"@Company", &kRequestCompany}, {"@FaxNumber", &kRequestFaxNumber},
    {"@PhoneNumber", &kRequestPhoneNumber}, {"@Street", &kRequestStreet},
    {"@City", &kRequestCity},       {"@State", &kRequestCounty},
    {"@Country", &kRequestCountry}, {"@Zip", &kRequestPostcode},
    {"@Comment", &kRequestComment}, {"@Salutation", &kRequestSalutation},
    {"@Text", &kRequestFreeText},   {"@Pages", &kRequestPages},
    {"@Date", &kRequestDate},       {"@Subject", &kRequestSubject},
};

// The image library by ordinal.
using OptionsProc = WORD (*)(const char*);
using FreeOptionsProc = void (*)(WORD);
using ReportProc = void (*)(WORD);
using WriteDibProc = WORD (*)(const char*, WORD, WORD, HGLOBAL, WORD, HWND, WORD, WORD);

template <typename P>
P Imgx(win16::HINSTANCE library, int ordinal) {
  return library < 32 ? nullptr
                      : reinterpret_cast<P>(win16::GetProcAddress(library, win16::MAKEINTRESOURCE(static_cast<UINT>(ordinal))));
}

}  // namespace

// Names must match exactly, with the leading @. An unknown name gives nullopt, which differs from
// a known field whose text is empty; a 16-bit field holding 3 gives "3".
std::optional<std::string> RequestFieldText(records::ConstBytes request, std::string_view field_name) {
  for (const NamedField& named : kMatchOrder) {
    if (named.name != field_name) continue;
    if (named.field->type == records::kInt16) return std::to_string(records::GetInt(request, *named.field));
    return records::GetText(request, *named.field);
  }
  return std::nullopt;
}

HGLOBAL CreatePageDib(uint32_t image_size) {
  HGLOBAL page = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, dib::kSize + image_size);
  if (page == 0) {
    Say("Failed to alloc memory for DIB");
    return 0;
  }
  auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(page));
  uint32_t total = dib::kSize + image_size;
  // The fill goes in pieces of at most 32767 bytes: a total of 70000 takes 32767, 32767 and 4466.
  // It starts at byte 0, header space included, so it must run before FillFaxPageDib.
  for (uint32_t at = 0; at < total; at += 32767) std::memset(bytes + at, 0xFF, std::min<uint32_t>(32767, total - at));
  faxdrv::FillFaxPageDib(bytes, kPageDots, kPageRows, image_size);
  win16::GlobalUnlock(page);
  return page;
}

int WriteFaxImage(const char* path, HGLOBAL page) {
  if (page == 0) return 0;
  win16::HINSTANCE library = win16::LoadLibrary("IMGX.DLL");
  // Imgx answers null for a library handle below 32, the range of load errors, so the one test
  // below covers a failed load as well as a missing entry.
  auto options_of = Imgx<OptionsProc>(library, 2);
  auto write = Imgx<WriteDibProc>(library, 16);
  auto report = Imgx<ReportProc>(library, 9);
  auto free_options = Imgx<FreeOptionsProc>(library, 5);
  if (!options_of || !write || !report || !free_options) {
    if (library >= 32) win16::FreeLibrary(library);
    Say("The image library IMGX.DLL cannot be loaded");
    return 0;
  }
  // A missing or zero setting selects the TIFF options; any other number selects the DCX ones.
  int pcx = static_cast<int>(win16::GetPrivateProfileInt("Quenlor", "FaxTypePCX", 0, "KX2.INI"));
  WORD options = options_of(pcx == 0 ? faxdrv::kEditorTiffOptions : faxdrv::kEditorDcxOptions);
  int written = write(path, 0, 0, page, options, win16::GetFocus(), 0, 2) == 1 ? 1 : 0;
  if (!written) report(win16::GetFocus());
  free_options(options);
  win16::FreeLibrary(library);
  return written;
}

void RasteriseCoverPage(HGLOBAL, const uint8_t* request_bytes, CMainDoc* document) {
  UINT vmcp = win16::RegisterWindowMessage("VMCP");
  records::ConstBytes request{request_bytes, kCoverPageRequestSize};
  auto partner = static_cast<HWND>(records::GetInt(request, kRequestPartner));
  HGLOBAL page = CreatePageDib(kPageImageSize);
  if (page == 0) {
    Say("Error Failed to create DIB");
    return;
  }
  // The context draws straight into this memory, so the page stays locked while the items are
  // drawn and the image is written.
  void* bits = win16::GlobalLock(page);
  win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, bits);
  if (dc == 0) {
    Say("Failed to rasterize coverpage");
    win16::GlobalUnlock(page);
    win16::GlobalFree(page);
    return;
  }
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  // 100 page units map to 200 dots and y is flipped, so page point (200, -200) lands on dot (400,
  // 400).
  win16::SetWindowExt(dc, 100, -100);
  win16::SetViewportExt(dc, 200, 200);
  win16::LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(-MulDivRound(-12, win16::GetDeviceCaps(dc, win16::LOGPIXELSY), 72));
  lf.lfWeight = 400;
  lf.lfQuality = 2;
  std::strcpy(lf.lfFaceName, "Arial");
  win16::HFONT font = win16::CreateFontIndirect(&lf);
  win16::HGDIOBJ old_font = win16::SelectObject(dc, font);
  win16::SetTextColor(dc, win16::RGB(0, 0, 0));
  win16::SetBkColor(dc, win16::RGB(255, 255, 255));
  win16::SetBkMode(dc, win16::TRANSPARENT);

  UINT velmira = win16::RegisterClipboardFormat(kVelmiraFormat);
  ole::OleObject* locked = nullptr;
  POSITION position = document->GetStartPosition();
  while (COleClientItem* client = document->GetNextClientItem(position)) {
    if (!client->IsKindOf(RUNTIME_CLASS(CCPItem))) continue;
    auto* item = static_cast<CCPItem*>(client);
    // Items of other classes draw themselves. A field object is asked for its name instead, and
    // its value is drawn in its place.
    if (item->GetClassID().ToString() != kFieldClass) {
      item->Draw(dc, &item->item_rect, item->GetDrawAspect());
      continue;
    }
    ole::OleObject* object = item->GetObject();
    if (object == nullptr) continue;
    object->DoVerb(ole::OLEIVERB_HIDE);
    // Only the first field object is locked running. The lock is held across the rest of the loop
    // and released once after it.
    if (locked == nullptr) {
      object->LockRunning(true, false);
      locked = object;
    }
    win16::HGLOBAL block = 0;
    if (ole::SUCCEEDED(object->GetData(static_cast<uint16_t>(velmira), block)) && block != 0) {
      uint32_t size = win16::GlobalSize(block);
      const char* name = static_cast<const char*>(win16::GlobalLock(block));
      // The name is read within its block, terminated or not.
      std::string field_name = name == nullptr ? std::string() : std::string(name, strnlen(name, size));
      win16::GlobalUnlock(block);
      win16::GlobalFree(block);
      if (auto text = RequestFieldText(request, field_name)) {
        // The rectangle is empty and gives only the top left corner, so DT_NOCLIP is needed for
        // the text to show. DT_NOPREFIX keeps an ampersand in a name from becoming an underline.
        win16::RECT at{item->item_rect.left, item->item_rect.top, item->item_rect.left, item->item_rect.top};
        win16::DrawText(dc, text->c_str(), -1, &at, win16::DT_LEFT | win16::DT_NOCLIP | win16::DT_NOPREFIX);
      }
    }
    object->Close();
  }
  if (locked != nullptr) locked->LockRunning(false, true);

  win16::SendMessage(partner, vmcp, 1, 0);
  WriteFaxImage(records::GetText(request, kRequestImageFile).c_str(), page);
  win16::SendMessage(partner, vmcp, 1, 0);

  win16::SelectObject(dc, old_font);
  win16::DeleteObject(font);
  win16::GlobalUnlock(page);
  win16::GlobalFree(page);
  win16::DeleteDC(dc);
}

void RunRasteriseMode() {
  UINT vmcp = win16::RegisterWindowMessage("VMCP");
  // The block is shared so that the partner can fill it, and zeroed so that unanswered fields read
  // as 0 or empty. SendMessage returns only after the receivers have handled it, so the block can
  // be read next.
  HGLOBAL request = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT | win16::GMEM_DDESHARE,
                                       kCoverPageRequestSize);
  win16::SendMessage(win16::HWND_BROADCAST, vmcp, request, 0);
  auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(request));
  if (bytes == nullptr) {
    Say("Unable to alloc memory");
    return;
  }
  records::ConstBytes view{bytes, kCoverPageRequestSize};
  auto partner = static_cast<HWND>(records::GetInt(view, kRequestPartner));
  win16::SendMessage(partner, vmcp, 1, 0);
  CMainDoc* document = new CMainDoc;
  // The document is opened for reading only; the static mode is put back right after the open,
  // whether it worked or not.
  document->StorageOpenMode = ole::STGM_TRANSACTED | ole::STGM_SHARE_DENY_WRITE | ole::STGM_READ;
  bool opened = document->OnOpenDocument(records::GetText(view, kRequestCoverPage).c_str());
  document->StorageOpenMode = ole::STGM_TRANSACTED | ole::STGM_SHARE_DENY_WRITE | ole::STGM_READWRITE;
  if (opened) RasteriseCoverPage(request, bytes, document);
  delete document;
  // Sent even when the document could not be opened, so the partner is not left waiting for the
  // end of the run.
  win16::SendMessage(partner, vmcp, 2, 0);
  win16::GlobalUnlock(request);
  win16::GlobalFree(request);
}

}  // namespace cover
