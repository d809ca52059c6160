// The archive's object format, its refusal of bad bytes, and memory files.
#include "platform/winfw/afx_archive.h"

#include <gtest/gtest.h>

#include <vector>

namespace winfw {

// A small serialisable class for the archive's object format.
class CSample : public CObject {
  DECLARE_SERIAL(CSample)
 public:
  // One method serves both directions, so the two branches must keep the same field order. A value
  // of 0x1234 and the name "ab" become 34 12, low byte first, then 02 'a' 'b', the string's length
  // ahead of its characters.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value << name;
    } else {
      ar >> value >> name;
    }
  }
  uint16_t value = 0;
  CString name;
};
// The 2 is the schema stored with the class; a stream that carries 3 is refused with badSchema.
IMPLEMENT_SERIAL(CSample, CObject, 2)

namespace {

std::vector<uint8_t> Store(const std::vector<const CObject*>& objects) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  for (const CObject* object : objects) ar.WriteObject(object);
  // Closing comes before Detach, so that whatever the archive still buffers is in the file when
  // its bytes are taken.
  ar.Close();
  return file.Detach();
}

TEST(ArchiveTest, ObjectsClassesAndReferences) {
  CSample a, b;
  a.value = 0x1234;
  a.name = "ab";
  b.value = 7;
  std::vector<uint8_t> bytes = Store({&a, &b, &a, nullptr});
  // Classes and objects draw on one run of indices: CSample takes 1, a takes 2 and b takes 3. A
  // class met again is written as its index with the top bit set, 0x8001, and an object met again
  // as its bare index.
  const std::vector<uint8_t> expected = {
      0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e',  // new class, index 1
      0x34, 0x12, 0x02, 'a', 'b',                                             // object 2
      0x01, 0x80, 0x07, 0x00, 0x00,                                           // class 1, object 3
      0x02, 0x00,                                                             // object 2 again
      0x00, 0x00,                                                             // null
  };
  EXPECT_EQ(bytes, expected);

  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  auto* first = static_cast<CSample*>(ar.ReadObject(RUNTIME_CLASS(CSample)));
  auto* second = static_cast<CSample*>(ar.ReadObject(RUNTIME_CLASS(CSample)));
  // The third read must give the very pointer of the first, not a copy, so two deletes suffice for
  // the objects read.
  EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(CSample)), first);
  EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
  EXPECT_EQ(first->value, 0x1234);
  EXPECT_EQ(first->name, "ab");
  EXPECT_EQ(second->value, 7);
  delete first;
  delete second;
}

TEST(ArchiveTest, BytesThatRunShortOrNameNothingAreArchiveErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int cause;
  } cases[] = {
      {"empty", {}, CArchiveException::endOfFile},
      {"class name cut short", {0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00, 'C', 'S', 'a'}, CArchiveException::endOfFile},
      {"name of 64 characters", {0xFF, 0xFF, 0x02, 0x00, 0x40, 0x00}, CArchiveException::badClass},
      {"unknown class", {0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 'C', 'X'}, CArchiveException::badClass},
      {"other schema", {0xFF, 0xFF, 0x03, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e', 1, 0, 0}, CArchiveException::badSchema},
      {"class index never given", {0x05, 0x80}, CArchiveException::badIndex},
      {"object index never given", {0x09, 0x00}, CArchiveException::badIndex},
      {"big tag cut short", {0xFF, 0x7F, 0x01}, CArchiveException::endOfFile},
      {"string past the end", {0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e', 1, 0, 0x05, 'a'}, CArchiveException::endOfFile},
      {"string of 4 GiB", {0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e', 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, CArchiveException::endOfFile},
      {"no class for the object", {0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00, 'C', 'O', 'b', 'j', 'e', 'c', 't'}, CArchiveException::badClass},
  };
  for (const Case& c : cases) {
    CMemFile file(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    // A fresh archive for each case starts without indices from the case before, so 0x8005 and
    // 0x0009 name nothing.
    CArchive ar(&file, CArchive::load);
    try {
      // ReadObject is expected to throw; the delete and the recorded failure are reached only if
      // it returns.
      delete ar.ReadObject(RUNTIME_CLASS(CSample));
      ADD_FAILURE() << c.what << ": no error";
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.what;
    }
  }
}

TEST(ArchiveTest, MemoryFilesGrowByTheirStep) {
  CMemFile memory(4096);
  std::vector<uint8_t> bytes(5000, 1);
  memory.Write(bytes.data(), 10);
  EXPECT_EQ(memory.GetBufferSize(), 4096u);
  // The write goes on from byte 10, and 5010 bytes need two steps of 4096.
  memory.Write(bytes.data(), 5000);
  EXPECT_EQ(memory.GetBufferSize(), 8192u);
  EXPECT_EQ(memory.GetLength(), 5010u);

  CSharedFile shared;
  shared.Write(bytes.data(), 4097);
  win16::HGLOBAL block = shared.Detach();
  ASSERT_NE(block, 0);
  EXPECT_EQ(win16::GlobalSize(block), 8192u);
  // Byte 4096 is the last one written and the first beyond 4096 bytes, so it shows that the data
  // carries on across the growth.
  EXPECT_EQ(static_cast<uint8_t*>(win16::GlobalLock(block))[4096], 1);
  win16::GlobalUnlock(block);
  win16::GlobalFree(block);
}

}  // namespace
}  // namespace winfw
