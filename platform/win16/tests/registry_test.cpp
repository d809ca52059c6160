// The registration database: a class registered as OLE servers register and
// found again the way a class lookup walks it, the text file it is kept in,
// enumeration, deletion of a branch, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/win16/registry.h"
#include "platform/win16/tests/win_tree.h"

namespace {

using namespace win16;

class Win16Registry : public win16_test::WinTree {};

// Returns the value's text, or "<error>" when the call fails, so that a failed lookup shows up in
// the comparison. size goes in as the buffer's length, the terminating zero included.
std::string Query(HKEY key, const char* subkey) {
  char value[128];
  LONG size = sizeof value;
  if (RegQueryValue(key, subkey, value, &size) != ERROR_SUCCESS) return "<error>";
  return value;
}

TEST_F(Win16Registry, AClassIsRegisteredAndLookedUpAsOleDoes) {
  const char* clsid = "{00021A01-0000-0000-C000-000000000046}";
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".vcp", REG_SZ, "Velmira.Cover", 0), ERROR_SUCCESS);
  HKEY cls = 0;
  // One call makes both levels of the path. The parent CLSID gets no value, which is why it stands
  // in the file without " = ".
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + clsid).c_str(), &cls), ERROR_SUCCESS);
  // A null subkey means the key itself; the lookup below reads this value back with an empty name.
  ASSERT_EQ(RegSetValue(cls, nullptr, REG_SZ, "Cover Page", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValue(cls, "LocalServer", REG_SZ, "F:\\VELMIRA\\COVEDIT.EXE", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Velmira.Cover\\CLSID", REG_SZ, clsid, 0), ERROR_SUCCESS);
  RegCloseKey(cls);

  // File extension -> program id -> class id -> server, names in any case.
  const std::string progid = Query(HKEY_CLASSES_ROOT, ".VCP");
  EXPECT_EQ(progid, "Velmira.Cover");
  const std::string id = Query(HKEY_CLASSES_ROOT, (progid + "\\clsid").c_str());
  EXPECT_EQ(id, clsid);
  HKEY found = 0;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, ("clsid\\" + id).c_str(), &found), ERROR_SUCCESS);
  EXPECT_EQ(Query(found, "localserver"), "F:\\VELMIRA\\COVEDIT.EXE");
  EXPECT_EQ(Query(found, ""), "Cover Page");
  RegCloseKey(found);

  // The header comes first, then a line for each key, parents before their children. Names keep
  // the spelling they were created with, although the lookups above used other cases.
  EXPECT_EQ(Slurp("WINDOWS/REG.DAT"),
            std::string("REGEDIT\r\n"
                        "HKEY_CLASSES_ROOT\\.vcp = Velmira.Cover\r\n"
                        "HKEY_CLASSES_ROOT\\CLSID\r\n"
                        "HKEY_CLASSES_ROOT\\CLSID\\") + clsid + " = Cover Page\r\n"
                "HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\LocalServer = F:\\VELMIRA\\COVEDIT.EXE\r\n"
                "HKEY_CLASSES_ROOT\\Velmira.Cover\r\n"
                "HKEY_CLASSES_ROOT\\Velmira.Cover\\CLSID = " + clsid + "\r\n");
}

// The steps build on each other: the tree made first is read, cut down and finally replaced by a
// file that cannot be parsed.
TEST_F(Win16Registry, EnumerationDeletionAndErrors) {
  for (const char* k : {"a\\one", "a\\two", "a\\three\\deep", "b"}) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, k, &h), ERROR_SUCCESS) << k;
    RegCloseKey(h);
  }
  HKEY a = 0;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "A", &a), ERROR_SUCCESS);
  char name[8];
  std::string names;
  DWORD i = 0;
  while (RegEnumKey(a, i, name, sizeof name) == ERROR_SUCCESS) names += std::string(name) + ",", ++i;
  // Direct children only, so "deep" is not listed, and in the order they were created: sorted,
  // "three" would come before "two".
  EXPECT_EQ(names, "one,two,three,");
  EXPECT_EQ(RegEnumKey(a, 3, name, sizeof name), ERROR_NO_MORE_ITEMS);
  // Room for two characters and the terminating zero: the name is cut and the call still succeeds.
  EXPECT_EQ(RegEnumKey(a, 2, name, 3), ERROR_SUCCESS);
  EXPECT_STREQ(name, "th");

  char value[4];
  LONG size = sizeof value;
  ASSERT_EQ(RegSetValue(a, "one", REG_SZ, "longer", 0), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValue(a, "one", value, &size), ERROR_SUCCESS);
  EXPECT_STREQ(value, "lon");
  EXPECT_EQ(size, 7);  // what the whole value needs
  // The last call left 7 here, more than the buffer's 4 bytes, so the size must be set again
  // before each query.
  size = sizeof value;
  EXPECT_EQ(RegQueryValue(a, "two", value, &size), ERROR_SUCCESS);
  EXPECT_STREQ(value, "");

  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "a\\THREE"), ERROR_SUCCESS);
  HKEY gone = 0;
  EXPECT_EQ(RegOpenKey(a, "three\\deep", &gone), ERROR_BADKEY);
  // The handle a stays open across this deletion; it can still be closed, but just once.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "a"), ERROR_SUCCESS);
  EXPECT_EQ(RegEnumKey(a, 0, name, sizeof name), ERROR_BADKEY);  // open, but its key is gone
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(a), ERROR_BADKEY);
  EXPECT_EQ(RegEnumKey(HKEY_CLASSES_ROOT, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "b");

  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "b", 3, "x", 0), ERROR_INVALID_PARAMETER);
  // The file gives each key one line, so a line break inside a value would split its entry.
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "b", REG_SZ, "two\nlines", 0), ERROR_INVALID_PARAMETER);
  // An empty name means the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);

  // A file that is not a database is refused, and left as it is.
  MakeFile("WINDOWS/REG.DAT", "SHELL\x01garbage\n");
  // Key b was there a moment ago, so this error shows that the file is read again and not answered
  // from memory.
  EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "b", &gone), ERROR_BADDB);
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "b", REG_SZ, "x", 0), ERROR_BADDB);
  EXPECT_EQ(Slurp("WINDOWS/REG.DAT"), "SHELL\x01garbage\n");
}

}  // namespace
