// Global atoms: counted string atoms without regard to case, integer atoms,
// and names that do not fit.
#include <gtest/gtest.h>

#include <string>

#include "platform/win16/atoms.h"

namespace {

using namespace win16;

TEST(Atoms, StringAtomsAreCountedAndComparedWithoutCase) {
  const ATOM a = GlobalAddAtom("F:\\FAX\\OUT\\0001.TIF");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtom("f:\\fax\\out\\0001.tif"), a);  // a second user
  char name[64];
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 19u);
  EXPECT_STREQ(name, "F:\\FAX\\OUT\\0001.TIF");  // as first added
  EXPECT_EQ(GlobalGetAtomName(a, name, 4), 3u);
  EXPECT_STREQ(name, "F:\\");
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("F:\\FAX\\OUT\\0001.TIF"), a);  // one user left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("F:\\FAX\\OUT\\0001.TIF"), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // gone: the atom back as the failure
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 0u);
}

TEST(Atoms, IntegerAtomsAndBadNames) {
  EXPECT_EQ(GlobalAddAtom("#123"), 123);
  EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(77)), 77);
  EXPECT_EQ(GlobalFindAtom("#123"), 123);
  char name[16];
  EXPECT_EQ(GlobalGetAtomName(123, name, sizeof name), 4u);
  EXPECT_STREQ(name, "#123");
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
  EXPECT_EQ(GlobalAddAtom(""), 0);
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
  EXPECT_NE(GlobalAddAtom(std::string(255, 'x').c_str()), 0);
  EXPECT_GE(GlobalAddAtom("#0"), 0xC000);       // no integer atom: a string
  EXPECT_GE(GlobalAddAtom("#49152"), 0xC000);   // past the integer range: a string
  EXPECT_EQ(GlobalAddAtom(nullptr), 0);
}

}  // namespace
