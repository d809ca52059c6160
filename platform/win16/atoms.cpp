/*
 * Turns names into 16-bit atoms and back, counting the users of each name. Integer atoms are
 * answered from the number alone. For strings, the desk does the work when DeskOn() is true, and
 * otherwise the process's own table does, under its mutex. A string's atom is its table index plus
 * 0xC000, so slots stay where they are: deleting the last user empties a slot, and a later add may
 * reuse it for another string.
 */
#include "platform/win16/atoms.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win16/desk_client.h"

namespace win16 {
namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxName = 255;

struct Entry {
  std::string name;  // empty: a free slot
  // Lookups test this count, not the name, to tell a live slot from a free one.
  int users = 0;
};

struct Atoms {
  std::mutex mutex;
  std::vector<Entry> entries;  // entry i is atom 0xC000 + i
};

Atoms& A() {
  // Allocated once and not destroyed, so static destructors elsewhere can still use the table at
  // exit.
  static Atoms* atoms = new Atoms;
  return *atoms;
}

// "#123" is integer atom 123 (1 to 0xBFFF); -1 when the name is no number.
long IntegerAtom(const char* name) {
  if (name[0] != '#' || name[1] == '\0') return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 1, &end, 10);
  // Numbers out of range fall through to the string table: "#49152" is 0xC000, so it gets a string
  // atom.
  if (*end != '\0' || n < 1 || n >= kFirstStringAtom) return -1;
  return n;
}

// Must be tested before the pointer is read, since a MAKEINTATOM value is no address.
bool IsInteger(const char* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

ATOM GlobalAddAtom(const char* name) {
  if (name == nullptr) return 0;
  if (IsInteger(name)) {
    const auto n = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return n < kFirstStringAtom ? n : 0;
  }
  if (const long n = IntegerAtom(name); n > 0) return static_cast<ATOM>(n);
  const size_t length = std::strlen(name);
  if (length == 0 || length > kMaxName) return 0;
  if (DeskOn()) return DeskAtomAdd(name);
  Atoms& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  // The whole table is searched before a free slot is taken; otherwise one name could end up with
  // two atoms.
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].users > 0 && strcasecmp(a.entries[i].name.c_str(), name) == 0) {
      ++a.entries[i].users;
      return static_cast<ATOM>(kFirstStringAtom + i);
    }
  }
  auto free_slot = std::find_if(a.entries.begin(), a.entries.end(),
                                [](const Entry& e) { return e.users == 0; });
  if (free_slot == a.entries.end()) {
    // Index 0x3FFF is atom 0xFFFF, the last one 16 bits can hold.
    if (a.entries.size() >= 0x4000) return 0;
    a.entries.emplace_back();
    free_slot = a.entries.end() - 1;
  }
  free_slot->name = name;
  free_slot->users = 1;
  return static_cast<ATOM>(kFirstStringAtom + (free_slot - a.entries.begin()));
}

ATOM GlobalFindAtom(const char* name) {
  if (name == nullptr) return 0;
  if (IsInteger(name)) {
    const auto n = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return n < kFirstStringAtom ? n : 0;
  }
  if (const long n = IntegerAtom(name); n > 0) return static_cast<ATOM>(n);
  if (DeskOn()) return DeskAtomFind(name);
  Atoms& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].users > 0 && strcasecmp(a.entries[i].name.c_str(), name) == 0)
      return static_cast<ATOM>(kFirstStringAtom + i);
  }
  return 0;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < kFirstStringAtom) return atom == 0 ? atom : 0;  // integer atoms are never stored
  if (DeskOn()) return DeskAtomDelete(atom);
  Atoms& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  const size_t i = atom - kFirstStringAtom;
  if (i >= a.entries.size() || a.entries[i].users == 0) return atom;
  if (--a.entries[i].users == 0) a.entries[i].name.clear();
  return 0;
}

UINT GlobalGetAtomName(ATOM atom, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared before the lookup, so the failing returns below leave an empty string.
  buffer[0] = '\0';
  std::string name;
  if (atom == 0) return 0;
  if (atom < kFirstStringAtom) {
    name = "#" + std::to_string(atom);
  } else if (DeskOn()) {
    if (!DeskAtomName(atom, &name)) return 0;
  } else {
    Atoms& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    const size_t i = atom - kFirstStringAtom;
    if (i >= a.entries.size() || a.entries[i].users == 0) return 0;
    name = a.entries[i].name;
  }
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

}  // namespace win16
