// What the client's own list routines read from a test's tree (drive F:
// is the tree): a book's names, a group's member file and members, a
// folder's entry lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/folder_files.h"
#include "platform/dos/drives.h"

namespace dosclient::test {

inline void UseTreeAsF(const std::string& tree) {
  setenv("DOS_DRIVES", ("F=" + tree).c_str(), 1);
  dos::ReloadDrives();
}

inline std::string TrimmedName(std::string_view line) {
  std::string name(line.substr(0, 32));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The names of a book's entries ("Phone.dat", or a user's book), in order.
inline std::vector<std::string> BookNames(const std::string& tree, const std::string& book = "Phone.dat") {
  UseTreeAsF(tree);
  tui::TStringCollection lines(10, 10);
  EXPECT_TRUE(ListAddresses("F:\\", book, lines));
  std::vector<std::string> names;
  for (int i = 0; i < lines.Count(); ++i) names.push_back(TrimmedName(lines.Text(i)));
  return names;
}

// The member file of a public group (or a private one of user_number) and
// its members' names.
inline std::pair<std::string, std::vector<std::string>> GroupMembers(const std::string& tree,
                                                                      const std::string& group, int user_number,
                                                                      bool private_group = false) {
  UseTreeAsF(tree);
  tui::TStringCollection groups(10, 10);
  EXPECT_TRUE(ListGroups("F:\\", user_number, private_group, groups));
  for (int i = 0; i < groups.Count(); ++i) {
    if (TrimmedName(groups.Text(i)) != group) continue;
    const std::string file = FindGroupFile("F:\\", StampOfLine(groups.Text(i), 40));
    tui::TStringCollection members(10, 10);
    EXPECT_TRUE(ListGroupMembers("F:\\", file, members));
    std::vector<std::string> names;
    for (int m = 0; m < members.Count(); ++m) names.push_back(TrimmedName(members.Text(m)));
    return {file, names};
  }
  ADD_FAILURE() << "no group " << group;
  return {};
}

// A folder's entry lines, in date and time order.
inline std::vector<std::string> FolderEntries(const std::string& tree, const std::string& folder) {
  UseTreeAsF(tree);
  tui::TStringCollection lines(10, 10);
  EXPECT_TRUE(ListFolderEntries("F:\\", folder, lines));
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i));
  return out;
}

}  // namespace dosclient::test
