// Data transfer between programs: data objects, the OLE clipboard, drag and
// drop, and objects made from what a data object offers.
//
// A data object offers formats (a registered clipboard format and an
// aspect) and renders each as a global memory block. One that another
// process is to read is shared through a hidden site window of its own
// process: the reader sends it the registered message "OleDataCall" and
// gets shareable blocks back, the same calls whether the reader is in the
// same process or not.
//
// The OLE clipboard lies over the window clipboard: OleSetClipboard puts
// every content format there as a promise (rendered by the site when a
// reader first asks, while the source lives) together with the private
// format "OleClipboardSite" naming the site; OleGetClipboard reads the
// source itself while its site answers, else the clipboard's formats.
// OleFlushClipboard renders everything so the data outlives the source.
//
// Drag and drop: RegisterDragDrop gives a window a drop target. DoDragDrop
// runs the drag in the source: it holds the mouse, asks which top-level
// window of which process lies under the pointer, and sends that window the
// registered message "OleDragDrop" (enter, over with the key state and the
// point, leave, drop); the window's process finds the registered window
// under the point and calls its target. Esc cancels; releasing the button
// drops where the target accepts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/object.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/user.h"

namespace ole {

struct FORMATETC {
  uint16_t cfFormat = 0;
  uint32_t dwAspect = DVASPECT_CONTENT;
  bool operator==(const FORMATETC&) const = default;
};

class DataObject {
 public:
  virtual ~DataObject() = default;
  // What the object offers, in its order of preference.
  virtual std::vector<FORMATETC> Formats() = 0;
  // A fresh block of the format (the caller's to free; a METAFILEPICT's
  // metafile too), or 0 when it is not offered or cannot be rendered.
  virtual win16::HGLOBAL GetData(const FORMATETC& format) = 0;
  bool Offers(const FORMATETC& format);
};

// A new shareable block holding the bytes (0 when it cannot be had), and
// the bytes of a block (none for 0).
win16::HGLOBAL SharedBlock(const void* bytes, size_t size);
std::vector<uint8_t> BlockBytes(win16::HGLOBAL block);

// A copy of a block for another holder: shareable, and for CF_METAFILEPICT
// with a copy of its metafile. 0 when it cannot be had.
win16::HGLOBAL CopyDataBlock(uint16_t format, win16::HGLOBAL block);
// Frees a block as its format needs (a METAFILEPICT with its metafile).
void FreeDataBlock(uint16_t format, win16::HGLOBAL block);

// The hidden window that answers for the object to readers of any process;
// it holds the object until UnshareDataObject.
win16::HWND ShareDataObject(std::shared_ptr<DataObject> object);
void UnshareDataObject(win16::HWND site);
// The object behind a site: the object itself for a site of this process,
// otherwise one that asks the site. Null when the window is no site.
std::shared_ptr<DataObject> DataObjectOfSite(win16::HWND site);

// The standard formats, registered the first time they are asked for.
uint16_t EmbedSourceFormat();       // "Embed Source": the object's storage as compound file bytes
uint16_t ObjectDescriptorFormat();  // "Object Descriptor"
uint16_t LinkSourceFormat();        // "Link Source"
uint16_t LinkSrcDescriptorFormat(); // "Link Source Descriptor"

// "Object Descriptor": the object's class, draw aspect, size and the
// mouse's offset in it (HIMETRIC), status, its full type name and where it
// was copied from. In the block: size of the whole (32 bits), the class id
// (16 bytes), aspect, cx, cy, x, y, status, the offsets of the two
// zero-terminated texts from the block's start (0: none), then the texts.
struct ObjectDescriptor {
  CLSID clsid;
  uint32_t draw_aspect = DVASPECT_CONTENT;
  SIZEL size;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  uint32_t status = 0;
  std::string full_type_name;
  std::string source_of_copy;
};
constexpr uint32_t kObjectDescriptorHead = 52;
win16::HGLOBAL MakeObjectDescriptor(const ObjectDescriptor& descriptor);
// False for a block too short for its head, whose size field exceeds the
// block, or whose texts start or run outside it.
bool ReadObjectDescriptor(win16::HGLOBAL block, ObjectDescriptor* descriptor);

// "Link Source": a link to an object kept in a file: the object's class
// id (16 bytes), the file's DOS path, zero-terminated, and the name of the
// object's storage inside it ("" for the whole file), zero-terminated.
struct LinkSource {
  CLSID clsid;
  std::string path;
  std::string item;
};
win16::HGLOBAL MakeLinkSource(const LinkSource& link);
bool ReadLinkSource(win16::HGLOBAL block, LinkSource* link);

// ----------------------------------------------------------------- clipboard

constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0);
constexpr HRESULT CLIPBRD_E_CANT_SET = static_cast<HRESULT>(0x800401D2);
constexpr HRESULT OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005);

// The object goes onto the clipboard (null: the OLE clipboard lets go of
// what it held, the rendered formats staying).
HRESULT OleSetClipboard(std::shared_ptr<DataObject> object);
// A data object over what the clipboard holds now.
HRESULT OleGetClipboard(std::shared_ptr<DataObject>& object);
// Renders every format of the object on the clipboard into it and lets the
// object go.
HRESULT OleFlushClipboard();
// S_OK when the object is the one this process put on the clipboard.
HRESULT OleIsCurrentClipboard(const DataObject* object);

// ----------------------------------------------------------------- drag and drop

constexpr uint32_t DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;
constexpr uint32_t MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);

// A window's drop target. effect: on entry the effects the source allows,
// on return what a drop at the point would do (one of them or none).
// Points are screen coordinates.
class DropTarget {
 public:
  virtual ~DropTarget() = default;
  virtual HRESULT DragEnter(std::shared_ptr<DataObject> data, uint32_t keys, win16::POINT point,
                            uint32_t* effect) = 0;
  virtual HRESULT DragOver(uint32_t keys, win16::POINT point, uint32_t* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(std::shared_ptr<DataObject> data, uint32_t keys, win16::POINT point,
                       uint32_t* effect) = 0;
};

// The source's say in the drag: whether it goes on (S_OK), drops
// (DRAGDROP_S_DROP) or ends (DRAGDROP_S_CANCEL), and the feedback for the
// effect the target offers (DRAGDROP_S_USEDEFAULTCURSORS: the standard
// cursors).
class DropSource {
 public:
  virtual ~DropSource() = default;
  virtual HRESULT QueryContinueDrag(bool escape, uint32_t keys);
  virtual HRESULT GiveFeedback(uint32_t effect);
};

// The target stays the caller's; it must outlive its registration.
HRESULT RegisterDragDrop(win16::HWND hwnd, DropTarget* target);
HRESULT RevokeDragDrop(win16::HWND hwnd);
// Runs the drag until the source drops or ends it. DRAGDROP_S_DROP with
// *effect what the target did (none when nothing took the drop), or
// DRAGDROP_S_CANCEL with none.
HRESULT DoDragDrop(std::shared_ptr<DataObject> data, DropSource* source, uint32_t ok_effects,
                   uint32_t* effect);
// The cursor the drag shows for an effect.
win16::HCURSOR DragCursor(uint32_t effect);

// ----------------------------------------------------------------- objects from data

// CLSID_StaticMetafile: a picture that is no longer any program's object.
extern const CLSID CLSID_StaticMetafile;

// An embedded object from "Embed Source": the object's storage copied into
// `storage` and loaded. OLE_E_STATIC-like failures (DV_E_FORMATETC) when the
// data offers no embedding.
HRESULT OleCreateFromData(DataObject& data, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object);
// A static object from the data's picture (CF_METAFILEPICT, content).
HRESULT OleCreateStaticFromData(DataObject& data, std::shared_ptr<Storage> storage,
                                std::shared_ptr<OleObject>& object);
// A linked object from "Link Source": drawn from the linked file's object,
// the link kept in `storage`.
HRESULT OleCreateLinkFromData(DataObject& data, std::shared_ptr<Storage> storage,
                              std::shared_ptr<OleObject>& object);
// An embedded object in `storage`, a copy of the object (saved into it).
HRESULT OleCreateClone(OleObject& source, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object);

// A static picture object or a linked object, when the storage holds one
// (OleLoad asks these first); S_FALSE when it holds neither.
HRESULT LoadStaticOrLink(std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object);

// What a linked object offers on top of the object calls.
class LinkedObject : public OleObject {
 public:
  virtual const LinkSource& Link() const = 0;
  // Reads the object from the linked file again; a failure when it cannot.
  virtual HRESULT Update() = 0;
  // Whether the last update (or the first read) found the file's object.
  virtual bool UpToDate() const = 0;
  virtual HRESULT SetLink(const LinkSource& link) = 0;
};

// A hidden window of the OLE layer's own (sites, served objects, the drag's
// tracker): its class is registered once, under the layer's instance, with
// proc; 0 when it cannot be made.
win16::HWND CreateLayerWindow(const char* class_name, win16::WNDPROC proc);

}  // namespace ole
