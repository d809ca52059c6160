/*
 * Stores and loads graphs of objects through a byte buffer in front of a CFile, and keeps the
 * class records that let a loader make an object from a class name. Storing runs from WriteObject
 * through WriteClass to the object's own Serialize, whose values pass through Put; loading mirrors
 * it with ReadObject, ReadClass and Get. Both sides must number entries in the same order, class
 * before object and object before its contents, or back references name the wrong entry. A storing
 * archive needs Close to write out its last bytes.
 */
#include "platform/winfw/afx_archive.h"

#include <cstring>
#include <string>

namespace winfw {
namespace {

constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr uint32_t kMaxMapCount = 0x3FFFFFFEu;
constexpr size_t kMaxClassName = 64;

// A function-local static is built on first use, so class records constructed during static
// initialisation in other source files can register whatever the order.
std::vector<CRuntimeClass*>& Registry() {
  static std::vector<CRuntimeClass*> classes;
  return classes;
}

}  // namespace

CRuntimeClass CObject::classCObject("CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr);

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
void CObject::Serialize(CArchive&) {}
bool CObject::IsKindOf(const CRuntimeClass* run_time_class) const {
  return GetRuntimeClass()->IsDerivedFrom(run_time_class);
}

CRuntimeClass::CRuntimeClass(const char* name, int size, unsigned schema, CObject* (*create)(),
                             CRuntimeClass* base)
    : m_lpszClassName(name), m_nObjectSize(size), m_wSchema(schema), m_pfnCreateObject(create),
      m_pBaseClass(base) {
  Registry().push_back(this);
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// A class counts as derived from itself. A null base gives false, because the walk stops before
// null is compared.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == base) return true;
  }
  return false;
}

CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  for (CRuntimeClass* c : Registry()) {
    if (name == c->m_lpszClassName) return c;
  }
  return nullptr;
}

CArchive::CArchive(CFile* file, unsigned mode, int buffer_size)
    : file_(file), loading_((mode & load) != 0),
      buffer_(static_cast<size_t>(buffer_size > 0 ? buffer_size : 512)) {
  if (loading_) loaded_.push_back({nullptr, nullptr});  // index 0 is the null object
}

CArchive::~CArchive() {
  // Without a Close, bytes still in the buffer are dropped here; those flushed earlier stay in the
  // file.
  if (!closed_) Abort();
}

void CArchive::Flush() {
  if (!loading_ && used_ > 0) {
    size_t n = used_;
    // Cleared before the write, so if Write throws, a later Flush does not send the same bytes
    // again.
    used_ = 0;
    file_->Write(buffer_.data(), static_cast<unsigned>(n));
  }
}

void CArchive::Close() {
  if (closed_) return;
  Flush();
  closed_ = true;
}

void CArchive::Abort() {
  used_ = next_ = 0;
  closed_ = true;
}

CArchive& CArchive::Put(const void* bytes, unsigned count) {
  if (loading_) AfxThrowArchiveException(CArchiveException::readOnly);
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Flushes only when more bytes need room. With a 512-byte buffer, 1200 bytes go out as two
  // blocks of 512, and the last 176 wait for the next Flush.
  while (count > 0) {
    if (used_ == buffer_.size()) Flush();
    size_t n = std::min<size_t>(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
    p += n;
    count -= static_cast<unsigned>(n);
  }
  return *this;
}

void CArchive::Write(const void* buffer, unsigned count) { Put(buffer, count); }

unsigned CArchive::Read(void* buffer, unsigned count) {
  if (!loading_) AfxThrowArchiveException(CArchiveException::writeOnly);
  auto* p = static_cast<uint8_t*>(buffer);
  unsigned done = 0;
  while (done < count) {
    if (next_ == used_) {
      used_ = file_->Read(buffer_.data(), static_cast<unsigned>(buffer_.size()));
      next_ = 0;
      // The file gave nothing more, so the caller gets a short count; Get turns that into an
      // endOfFile error.
      if (used_ == 0) break;
    }
    size_t n = std::min<size_t>(count - done, used_ - next_);
    std::memcpy(p + done, buffer_.data() + next_, n);
    next_ += n;
    done += static_cast<unsigned>(n);
  }
  return done;
}

CArchive& CArchive::Get(void* bytes, unsigned count) {
  if (Read(bytes, count) != count) AfxThrowArchiveException(CArchiveException::endOfFile);
  return *this;
}

CArchive& CArchive::operator<<(uint16_t value) {
  // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Put(b, 2);
}
CArchive& CArchive::operator<<(uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Put(b, 4);
}
CArchive& CArchive::operator>>(uint16_t& value) {
  uint8_t b[2];
  Get(b, 2);
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return *this;
}
CArchive& CArchive::operator>>(int16_t& value) {
  uint16_t raw;
  *this >> raw;
  value = static_cast<int16_t>(raw);
  return *this;
}
CArchive& CArchive::operator>>(uint32_t& value) {
  uint8_t b[4];
  Get(b, 4);
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
  // otherwise reach the sign bit of an int.
  value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return *this;
}
CArchive& CArchive::operator>>(int32_t& value) {
  uint32_t raw;
  *this >> raw;
  value = static_cast<int32_t>(raw);
  return *this;
}

// Strings: the length in a byte below 0xFF, else 0xFF and a 16-bit length
// below 0xFFFF, else 0xFF, 0xFFFF and a 32-bit length; then the characters.
CArchive& CArchive::operator<<(const CString& text) {
  // The limits are strict because 0xFF and 0xFFFF are themselves the escapes. Length 254 is the
  // byte FE, 255 is FF then FF 00, and 65535 is FF, FF FF, then FF FF 00 00.
  uint32_t length = static_cast<uint32_t>(text.GetLength());
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else if (length < 0xFFFF) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << length;
  }
  return Put(text.str().data(), length);
}

CArchive& CArchive::operator>>(CString& text) {
  uint8_t short_length;
  *this >> short_length;
  uint32_t length = short_length;
  if (short_length == 0xFF) {
    uint16_t word;
    *this >> word;
    length = word;
    if (word == 0xFFFF) *this >> length;
  }
  // Read in pieces, so a length that runs past the stream fails before
  // anything of its size is allocated.
  std::string bytes;
  char piece[4096];
  while (bytes.size() < length) {
    unsigned n = static_cast<unsigned>(std::min<size_t>(sizeof piece, length - bytes.size()));
    Get(piece, n);
    bytes.append(piece, n);
  }
  // Assigned only after all the characters have arrived, so a failed read leaves text as it was.
  text = CString(std::move(bytes));
  return *this;
}

void CArchive::WriteIndex(uint32_t index, bool is_class) {
  // 0x7FFF announces a 32-bit index, so short indexes stop at 0x7FFE. Class 5 is written as
  // 0x8005; object 0x7FFF is written as 0x7FFF followed by 0x00007FFF in 32 bits.
  if (index < kBigObjectTag) {
    *this << static_cast<uint16_t>(is_class ? (kClassTag | index) : index);
  } else {
    *this << kBigObjectTag << (is_class ? (kBigClassTag | index) : index);
  }
}

void CArchive::WriteClass(const CRuntimeClass* run_time_class) {
  // Checked before anything is written, so a refused class leaves no partial record of its own in
  // the stream.
  if (run_time_class->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();
  auto found = stored_.find(run_time_class);
  if (found != stored_.end()) {
    WriteIndex(found->second, true);
    return;
  }
  std::string_view name = run_time_class->m_lpszClassName;
  *this << kNewClassTag << static_cast<uint16_t>(run_time_class->m_wSchema)
        << static_cast<uint16_t>(name.size());
  Put(name.data(), static_cast<unsigned>(name.size()));
  stored_[run_time_class] = next_index_++;
}

void CArchive::WriteObject(const CObject* object) {
  if (object == nullptr) {
    *this << kNullTag;
    return;
  }
  // Identity is the address, so a stored object must stay alive until the archive is finished; a
  // new object at a reused address would be written as a reference to the old one.
  auto found = stored_.find(object);
  if (found != stored_.end()) {
    WriteIndex(found->second, false);
    return;
  }
  WriteClass(object->GetRuntimeClass());
  // Numbered before Serialize, so an object that reaches itself through its members is written as
  // an index instead of recursing without end. The first object of a new class gets 2 after its
  // class's 1; the next of that class is written as 0x8001 and gets 3.
  stored_[object] = next_index_++;
  const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, unsigned* schema,
                                   uint32_t* object_tag) {
  uint16_t tag;
  *this >> tag;
  uint32_t full_tag;
  if (tag == kBigObjectTag) {
    *this >> full_tag;
  } else {
    // Moves the class bit from bit 15 to bit 31 so short and long tags are tested alike: 0x8005
    // becomes 0x80000005. The new-class tag 0xFFFF also ends up with the class bit set and is told
    // apart below by the raw tag.
    full_tag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  if (!(full_tag & kBigClassTag)) {
    *object_tag = full_tag;
    return nullptr;
  }
  CRuntimeClass* run_time_class = nullptr;
  if (tag == kNewClassTag) {
    uint16_t stored_schema, length;
    *this >> stored_schema >> length;
    // Tested before the name is read into the fixed array; 63 characters is the longest name
    // accepted.
    if (length >= kMaxClassName) AfxThrowArchiveException(CArchiveException::badClass);
    char name[kMaxClassName];
    Get(name, length);
    run_time_class = CRuntimeClass::FromName(std::string_view(name, length));
    // A class known by name but without a create function is refused as well, as no object could
    // be made from it.
    if (run_time_class == nullptr || run_time_class->m_pfnCreateObject == nullptr) {
      AfxThrowArchiveException(CArchiveException::badClass);
    }
    if (run_time_class->m_wSchema != stored_schema) AfxThrowArchiveException(CArchiveException::badSchema);
    if (loaded_.size() > kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex);
    loaded_.push_back({run_time_class, nullptr});
    *schema = stored_schema;
  } else {
    uint32_t index = full_tag & ~kBigClassTag;
    // Entry 0 is the null object, and an entry that holds an object has no class, so a class tag
    // pointing at either is a bad index.
    if (index == 0 || index >= loaded_.size() || loaded_[index].run_time_class == nullptr) {
      AfxThrowArchiveException(CArchiveException::badIndex);
    }
    run_time_class = loaded_[index].run_time_class;
    *schema = run_time_class->m_wSchema;
  }
  if (requested != nullptr && !run_time_class->IsDerivedFrom(requested)) {
    AfxThrowArchiveException(CArchiveException::badClass);
  }
  return run_time_class;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  if (!loading_) AfxThrowArchiveException(CArchiveException::writeOnly);
  unsigned schema = 0;
  uint32_t object_tag = 0;
  CRuntimeClass* run_time_class = ReadClass(requested, &schema, &object_tag);
  if (run_time_class == nullptr) {
    if (object_tag == 0) return nullptr;
    // The slot may belong to a class, whose object pointer is null.
    if (object_tag >= loaded_.size() || loaded_[object_tag].object == nullptr) {
      AfxThrowArchiveException(CArchiveException::badIndex);
    }
    return loaded_[object_tag].object;
  }
  CObject* object = run_time_class->CreateObject();
  if (object == nullptr) AfxThrowMemoryException();
  // Entered before Serialize, matching the order in WriteObject, so references back to this object
  // from its own contents resolve.
  loaded_.push_back({nullptr, object});
  // Serialize may call ReadObject again; saving the schema lets GetObjectSchema answer for the
  // outer object once the nested one is done.
  unsigned outer_schema = object_schema_;
  object_schema_ = schema;
  try {
    object->Serialize(*this);
  } catch (...) {
    loaded_.back().object = nullptr;
    delete object;
    object_schema_ = outer_schema;
    throw;
  }
  object_schema_ = outer_schema;
  return object;
}

// ----------------------------------------------------------------- exceptions

CRuntimeClass* CException::GetRuntimeClass() const { return &CObject::classCObject; }

int CFileException::CauseOfScode(int32_t sc) {
  // Compared as unsigned because these codes have the top bit set and are negative as int32_t.
  // Codes not listed become generic.
  switch (static_cast<uint32_t>(sc)) {
    case 0x80030002: return fileNotFound;          // STG_E_FILENOTFOUND
    case 0x80030003: return badPath;               // STG_E_PATHNOTFOUND
    case 0x80030004: return tooManyOpenFiles;
    case 0x80030005: return accessDenied;
    case 0x80030006: return invalidFile;
    case 0x80030019: return badSeek;
    case 0x8003001D:
    case 0x8003001E: return hardIO;
    case 0x80030020: return sharingViolation;
    case 0x80030021: return lockViolation;
    case 0x80030070: return diskFull;
    default: return generic;
  }
}

// These throw objects by value, so handlers catch by reference and have nothing to delete. None of
// them returns, and the checks above rely on that to stop.
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowUserException() { throw CUserException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
void AfxThrowFileException(int cause, int32_t os_error) { throw CFileException(cause, os_error); }
void AfxThrowArchiveException(int cause) { throw CArchiveException(cause); }
void AfxThrowOleException(int32_t sc) { throw COleException(sc); }

}  // namespace winfw
