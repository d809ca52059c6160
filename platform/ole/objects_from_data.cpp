// Objects made from what a data object offers: embedded (from the object's
// storage), static (a picture) and linked (to an object kept in a file).
#include <cstring>

#include "platform/ole/data_transfer.h"
#include "platform/win16/metafile.h"

namespace ole {

using win16::HGLOBAL;

// Turns the formats a data object offers into objects, and turns a storage written earlier back
// into a picture or a link. Each creator takes a global block, frees it once its content is out,
// and fills the caller's storage; the embedded path then loads from that storage, while the other
// two save into it. A picture keeps its metafile in its own storage. A link keeps only its source
// there and works through an inner object, so Update must have succeeded once before it can draw
// or give data.
const CLSID CLSID_StaticMetafile = *CLSID::FromString("{00000315-0000-0000-C000-000000000046}");

namespace {

constexpr char kPictureStream[] = "Picture";
constexpr char kLinkStream[] = "LinkSource";

// Reads the whole stream in one call. An empty stream gives S_OK and no bytes, and a short read
// counts as a fault, so a caller that sees success has the full content.
HRESULT ReadStream(Storage& storage, const char* name, std::vector<uint8_t>& bytes) {
  std::shared_ptr<Stream> stream;
  // Storage accepts no other sharing than exclusive for its elements, so this fails while the same
  // stream is open elsewhere.
  HRESULT hr = storage.OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream);
  if (FAILED(hr)) return hr;
  bytes.resize(static_cast<size_t>(stream->Size()));
  uint32_t read = 0;
  hr = bytes.empty() ? S_OK : stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read);
  if (SUCCEEDED(hr) && read != bytes.size()) hr = STG_E_READFAULT;
  return hr;
}

// STGM_CREATE replaces a stream of the same name, so saving twice into one storage leaves one
// stream with the latest bytes.
HRESULT WriteStream(Storage& storage, const char* name, const std::vector<uint8_t>& bytes) {
  std::shared_ptr<Stream> stream;
  HRESULT hr = storage.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
  if (FAILED(hr)) return hr;
  uint32_t written = 0;
  hr = bytes.empty() ? S_OK : stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  return SUCCEEDED(hr) && written != bytes.size() ? STG_E_WRITEFAULT : hr;
}

// Looks through the listing rather than opening the stream, so it also answers true for a stream
// that is open now. A listing that fails counts as no stream.
bool HasStream(const Storage& storage, const char* name) {
  std::vector<STATSTG> elements;
  if (FAILED(storage.EnumElements(elements))) return false;
  for (const STATSTG& e : elements)
    if (e.type == STGTY_STREAM && e.name == name) return true;
  return false;
}

// ----------------------------------------------------------------- static pictures

// A picture alone: drawn and sized as it was copied; in its storage the
// stream "Picture" holds the mapping mode and the extent (16 bits each),
// then the metafile's bytes.
class StaticObject : public OleObject {
 public:
  // Takes over the metafile in the picture: the destructor deletes it, so the caller must not
  // delete it as well.
  explicit StaticObject(win16::METAFILEPICT picture) : picture_(picture) {}
  ~StaticObject() override {
    if (picture_.hMF != 0) win16::DeleteMetaFile(picture_.hMF);
  }
  CLSID GetClassId() const override { return CLSID_StaticMetafile; }
  // The extents are handed on in the picture's own numbers. Zero or negative ones describe no
  // usable size, so they give E_FAIL.
  HRESULT GetExtent(uint32_t, SIZEL& size) override {
    if (picture_.xExt <= 0 || picture_.yExt <= 0) return E_FAIL;
    size = SIZEL{picture_.xExt, picture_.yExt};
    return S_OK;
  }
  // The head is copied as three 16-bit values in memory order: on a little-endian machine mode 8,
  // extent 1000 by 500 becomes 08 00 E8 03 F4 01. The class is set only after the stream is
  // written, and LoadStaticOrLink needs both to find the picture again.
  HRESULT Save(Storage& storage) override {
    std::vector<uint8_t> bytes(6);
    const int16_t head[3] = {picture_.mm, picture_.xExt, picture_.yExt};
    std::memcpy(bytes.data(), head, 6);
    std::vector<uint8_t> metafile = BlockBytes(win16::GetMetaFileBits(picture_.hMF));
    bytes.insert(bytes.end(), metafile.begin(), metafile.end());
    HRESULT hr = WriteStream(storage, kPictureStream, bytes);
    return FAILED(hr) ? hr : storage.SetClass(CLSID_StaticMetafile);
  }
  HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t) override {
    return win16::PlayMetaFileInRect(dc, picture_.hMF, &bounds) ? S_OK : E_FAIL;
  }
  // Builds a temporary block around the picture and gives the caller a copy of it. The temporary
  // block is freed whether or not the copy succeeded, and global stays 0 on failure.
  HRESULT GetData(uint16_t format, uint16_t& global) override {
    global = 0;
    if (format != win16::CF_METAFILEPICT) return DV_E_FORMATETC;
    HGLOBAL block = win16::MetaFilePictBlock(picture_);
    global = block != 0 ? CopyDataBlock(format, block) : 0;
    if (block != 0) win16::GlobalFree(block);
    return global != 0 ? S_OK : E_OUTOFMEMORY;
  }

 private:
  win16::METAFILEPICT picture_;
};

HRESULT LoadStatic(Storage& storage, std::shared_ptr<OleObject>& object) {
  std::vector<uint8_t> bytes;
  HRESULT hr = ReadStream(storage, kPictureStream, bytes);
  if (FAILED(hr)) return hr;
  // Checked before anything is copied: the subtraction of 6 below relies on it. The shortest
  // stream accepted has 24 bytes, 6 for the head and 18 for the metafile.
  if (bytes.size() < 6 + 18) return STG_E_READFAULT;  // the mode, the extent and a metafile header
  int16_t head[3];
  std::memcpy(head, bytes.data(), 6);
  HGLOBAL bits = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE, static_cast<win16::DWORD>(bytes.size() - 6));
  if (bits == 0) return E_OUTOFMEMORY;
  std::memcpy(win16::GlobalLock(bits), bytes.data() + 6, bytes.size() - 6);
  win16::GlobalUnlock(bits);
  // The block goes to SetMetaFileBits and is not freed here; the new object keeps the handle that
  // comes back and deletes it at its end.
  object = std::make_shared<StaticObject>(win16::METAFILEPICT{head[0], head[1], head[2], win16::SetMetaFileBits(bits)});
  return S_OK;
}

// ----------------------------------------------------------------- links

// A link to an object kept in a file: the object itself is read from the
// file (its storage copied out, so the file is not held) and drawn from
// there; the link is what its own storage keeps (stream "LinkSource").
class FileLink : public LinkedObject {
 public:
  // Reads nothing yet. Until an Update succeeds there is no inner object, and drawing, data and
  // verbs answer OLE_E_NOTRUNNING.
  explicit FileLink(LinkSource link) : link_(std::move(link)) {}
  ~FileLink() override {
    if (inner_) inner_->Close();
  }
  const LinkSource& Link() const override { return link_; }
  bool UpToDate() const override { return up_to_date_; }
  // The new link stays even when Update fails; the inner object of the earlier link then remains
  // in use and UpToDate answers false.
  HRESULT SetLink(const LinkSource& link) override {
    link_ = link;
    return Update();
  }
  // Opens the file, copies the linked part into a storage in memory and loads a fresh object from
  // that copy. Each step runs only if the one before it succeeded, so hr holds the first failure.
  HRESULT Update() override {
    std::shared_ptr<Storage> file;
    HRESULT hr = StgOpenStorage(link_.path, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE, file);
    std::shared_ptr<Storage> copy;
    if (SUCCEEDED(hr)) hr = StgCreateStorageInMemory(copy);
    // An empty item means the link is to the whole file; otherwise the item names a storage
    // directly under the file's root.
    if (SUCCEEDED(hr) && link_.item.empty()) {
      hr = file->CopyTo(*copy);
    } else if (SUCCEEDED(hr)) {
      std::shared_ptr<Storage> item;
      hr = file->OpenStorage(link_.item, STGM_READ | STGM_SHARE_EXCLUSIVE, item);
      if (SUCCEEDED(hr)) hr = item->CopyTo(*copy);
    }
    // This closes the file, since the item's storage, which holds its parent, went out of scope
    // above.
    file.reset();
    std::shared_ptr<OleObject> fresh;
    if (SUCCEEDED(hr)) hr = OleLoad(copy, fresh);
    up_to_date_ = SUCCEEDED(hr);
    if (FAILED(hr)) return hr;
    // The former object is closed only now that its replacement is loaded, so a failed Update
    // leaves the last good one in place.
    if (inner_) inner_->Close();
    inner_ = fresh;
    return S_OK;
  }
  CLSID GetClassId() const override { return inner_ ? inner_->GetClassId() : link_.clsid; }
  HRESULT GetExtent(uint32_t aspect, SIZEL& size) override {
    return inner_ ? inner_->GetExtent(aspect, size) : OLE_E_NOTRUNNING;
  }
  // Writes only the link, not the inner object. The class set is that of the linked object, so the
  // storage is known as a link by its stream and not by its class.
  HRESULT Save(Storage& storage) override {
    HGLOBAL block = MakeLinkSource(link_);
    std::vector<uint8_t> bytes = BlockBytes(block);
    if (block != 0) win16::GlobalFree(block);
    if (bytes.empty()) return E_OUTOFMEMORY;
    HRESULT hr = WriteStream(storage, kLinkStream, bytes);
    return FAILED(hr) ? hr : storage.SetClass(link_.clsid);
  }
  HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t aspect) override {
    return inner_ ? inner_->Draw(dc, bounds, aspect) : OLE_E_NOTRUNNING;
  }
  HRESULT GetData(uint16_t format, uint16_t& global) override {
    global = 0;
    return inner_ ? inner_->GetData(format, global) : OLE_E_NOTRUNNING;
  }
  void Close() override {
    if (inner_) inner_->Close();
  }
  HRESULT DoVerb(int32_t verb) override { return inner_ ? inner_->DoVerb(verb) : OLE_E_NOTRUNNING; }

 private:
  LinkSource link_;
  std::shared_ptr<OleObject> inner_;
  bool up_to_date_ = false;
};

}  // namespace

// The link stream is looked for before the class is compared, because a link's storage carries the
// class of whatever it points to. S_FALSE means neither a picture nor a link, or no storage at
// all, and leaves object untouched.
HRESULT LoadStaticOrLink(std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  if (!storage) return S_FALSE;
  STATSTG stat;
  storage->Stat(stat);
  if (!HasStream(*storage, kLinkStream)) return stat.clsid == CLSID_StaticMetafile ? LoadStatic(*storage, object) : S_FALSE;
  std::vector<uint8_t> bytes;
  HRESULT hr = ReadStream(*storage, kLinkStream, bytes);
  if (FAILED(hr)) return hr;
  HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE, static_cast<win16::DWORD>(bytes.size()));
  if (block == 0) return E_OUTOFMEMORY;
  if (!bytes.empty()) std::memcpy(win16::GlobalLock(block), bytes.data(), bytes.size());
  win16::GlobalUnlock(block);
  LinkSource link;
  // ReadLinkSource reads from a global block, which is why the stream's bytes were put back into
  // one; the block is done with once link is filled.
  const bool ok = ReadLinkSource(block, &link);
  win16::GlobalFree(block);
  if (!ok) return STG_E_READFAULT;
  auto linked = std::make_shared<FileLink>(link);
  // A file that is gone leaves the link standing, not up to date.
  linked->Update();
  object = linked;
  return S_OK;
}

// The bytes are opened as a storage of their own and copied into the caller's, and the object is
// loaded from the latter, so it does not depend on the temporary source.
HRESULT OleCreateFromData(DataObject& data, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  const uint16_t format = EmbedSourceFormat();
  HGLOBAL block = data.GetData({format, DVASPECT_CONTENT});
  if (block == 0) return DV_E_FORMATETC;
  std::vector<uint8_t> bytes = BlockBytes(block);
  win16::GlobalFree(block);
  std::shared_ptr<Storage> source;
  HRESULT hr = StgOpenStorageOnBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, source);
  if (SUCCEEDED(hr)) hr = source->CopyTo(*storage);
  if (SUCCEEDED(hr)) hr = OleLoad(storage, object);
  return hr;
}

HRESULT OleCreateStaticFromData(DataObject& data, std::shared_ptr<Storage> storage,
                                std::shared_ptr<OleObject>& object) {
  HGLOBAL block = data.GetData({win16::CF_METAFILEPICT, DVASPECT_CONTENT});
  if (block == 0) return DV_E_FORMATETC;
  win16::METAFILEPICT picture;
  const bool ok = win16::ReadMetaFilePict(block, &picture) && picture.hMF != 0;
  win16::GlobalFree(block);  // its metafile now the object's
  if (!ok) {
    if (picture.hMF != 0) win16::DeleteMetaFile(picture.hMF);
    return DV_E_FORMATETC;
  }
  // From here the object owns the metafile, so a failed Save deletes it on return, and object is
  // set only on success.
  auto made = std::make_shared<StaticObject>(picture);
  HRESULT hr = made->Save(*storage);
  if (FAILED(hr)) return hr;
  object = made;
  return S_OK;
}

// Unlike loading a saved link, making a new one fails if its source cannot be read. Update comes
// before Save, so such a link writes nothing to the storage.
HRESULT OleCreateLinkFromData(DataObject& data, std::shared_ptr<Storage> storage,
                              std::shared_ptr<OleObject>& object) {
  HGLOBAL block = data.GetData({LinkSourceFormat(), DVASPECT_CONTENT});
  if (block == 0) return DV_E_FORMATETC;
  LinkSource link;
  const bool ok = ReadLinkSource(block, &link);
  win16::GlobalFree(block);
  if (!ok) return DV_E_FORMATETC;
  auto linked = std::make_shared<FileLink>(link);
  HRESULT hr = linked->Update();
  if (SUCCEEDED(hr)) hr = linked->Save(*storage);
  if (FAILED(hr)) return hr;
  object = linked;
  return S_OK;
}

// Copies by saving and loading again, so the clone is built from what the source's Save writes,
// not from its state in memory.
HRESULT OleCreateClone(OleObject& source, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  HRESULT hr = source.Save(*storage);
  if (SUCCEEDED(hr)) hr = OleLoad(storage, object);
  return hr;
}

}  // namespace ole
