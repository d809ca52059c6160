// Run-time class records, dynamic creation and the serialising archive.
//
// The archive's object format: an object is written as its class (the first
// time: the new-class tag 0xFFFF, the 16-bit schema, the 16-bit name length
// and the name; later: 0x8000 | the class's index), then the object's own
// Serialize. A null object is the 16-bit 0; an object stored before is its
// index. Classes and objects share one numbering that starts at 1, in the
// order they first appear. Every read that runs past the end of the file, a
// class that is not known, a schema that differs from the class's, a name
// longer than 64 characters and an index that names nothing are archive
// errors (CArchiveException), never reads past the bytes there are.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/winfw/afx_exceptions.h"
#include "platform/winfw/afx_files.h"
#include "platform/winfw/afx_string.h"

namespace winfw {

class CDocument;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  unsigned m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;

  CRuntimeClass(const char* name, int size, unsigned schema, CObject* (*create)(), CRuntimeClass* base);
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // The class registered under the name (exact, case included), or null.
  static CRuntimeClass* FromName(std::string_view name);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                          \
 public:                                                     \
  static ::winfw::CRuntimeClass class##class_name;           \
  ::winfw::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static ::winfw::CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define WINFW_IMPLEMENT_CLASS(class_name, base_name, schema, create)                                \
  ::winfw::CRuntimeClass class_name::class##class_name(#class_name, sizeof(class_name), schema,     \
                                                       create, RUNTIME_CLASS(base_name));           \
  ::winfw::CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) WINFW_IMPLEMENT_CLASS(class_name, base_name, 0xFFFF, nullptr)
#define IMPLEMENT_DYNCREATE(class_name, base_name)                                   \
  ::winfw::CObject* class_name::CreateObject() { return new class_name; }           \
  WINFW_IMPLEMENT_CLASS(class_name, base_name, 0xFFFF, class_name::CreateObject)
#define IMPLEMENT_SERIAL(class_name, base_name, schema)                               \
  ::winfw::CObject* class_name::CreateObject() { return new class_name; }            \
  WINFW_IMPLEMENT_CLASS(class_name, base_name, schema, class_name::CreateObject)

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // An archive on file; buffer_size is the size of its buffer (512 for
  // documents).
  CArchive(CFile* file, unsigned mode, int buffer_size = 512);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return loading_; }
  bool IsStoring() const { return !loading_; }
  CFile* GetFile() const { return file_; }
  // Writes what is buffered and ends the archive (the file stays open).
  void Close();
  // Ends the archive without writing what is buffered.
  void Abort();
  void Flush();

  // Raw bytes: Read gives fewer only at the end of the file.
  unsigned Read(void* buffer, unsigned count);
  void Write(const void* buffer, unsigned count);

  CArchive& operator<<(uint8_t value) { return Put(&value, 1); }
  CArchive& operator<<(uint16_t value);
  CArchive& operator<<(int16_t value) { return *this << static_cast<uint16_t>(value); }
  CArchive& operator<<(uint32_t value);
  CArchive& operator<<(int32_t value) { return *this << static_cast<uint32_t>(value); }
  CArchive& operator<<(const CString& text);
  CArchive& operator>>(uint8_t& value) { return Get(&value, 1); }
  CArchive& operator>>(uint16_t& value);
  CArchive& operator>>(int16_t& value);
  CArchive& operator>>(uint32_t& value);
  CArchive& operator>>(int32_t& value);
  CArchive& operator>>(CString& text);

  void WriteObject(const CObject* object);
  // The next object; with requested set, one of that class or a derived one
  // (else badClass). Null for a stored null object.
  CObject* ReadObject(const CRuntimeClass* requested);
  // The schema of the object being read.
  unsigned GetObjectSchema() const { return object_schema_; }

  // The document the archive belongs to (null: none).
  CDocument* m_pDocument = nullptr;
  // Objects go into the archive itself, not into storages of their own.
  bool m_bForceFlat = false;

 private:
  CArchive& Put(const void* bytes, unsigned count);
  CArchive& Get(void* bytes, unsigned count);
  CRuntimeClass* ReadClass(const CRuntimeClass* requested, unsigned* schema, uint32_t* object_tag);
  void WriteClass(const CRuntimeClass* run_time_class);
  void WriteIndex(uint32_t index, bool is_class);

  CFile* file_;
  bool loading_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;      // storing: bytes waiting; loading: bytes in the buffer
  size_t next_ = 0;      // loading: next byte to give
  bool closed_ = false;
  unsigned object_schema_ = 0xFFFF;
  // Storing: what has an index. Loading: index -> class or object.
  std::map<const void*, uint32_t> stored_;
  struct Loaded {
    CRuntimeClass* run_time_class;
    CObject* object;
  };
  std::vector<Loaded> loaded_;
  uint32_t next_index_ = 1;
};

// A list of objects (pointers), in the pointer list's manner.
class CObList : public CObject {
 public:
  explicit CObList(int block_size = 10) : list_(block_size) {}
  int GetCount() const { return list_.GetCount(); }
  bool IsEmpty() const { return list_.IsEmpty(); }
  POSITION AddHead(CObject* object) { return list_.AddHead(object); }
  POSITION AddTail(CObject* object) { return list_.AddTail(object); }
  CObject* GetHead() { return static_cast<CObject*>(list_.GetHead()); }
  CObject* RemoveHead() { return static_cast<CObject*>(list_.RemoveHead()); }
  void RemoveAt(POSITION position) { list_.RemoveAt(position); }
  void RemoveAll() { list_.RemoveAll(); }
  POSITION GetHeadPosition() const { return list_.GetHeadPosition(); }
  CObject* GetNext(POSITION& position) const { return static_cast<CObject*>(list_.GetNext(position)); }
  CObject* GetAt(POSITION position) const { return static_cast<CObject*>(list_.GetAt(position)); }
  POSITION Find(CObject* object, POSITION start = nullptr) const { return list_.Find(object, start); }
  POSITION InsertBefore(POSITION position, CObject* object) { return list_.InsertBefore(position, object); }

 private:
  CPtrList list_;
};

}  // namespace winfw
