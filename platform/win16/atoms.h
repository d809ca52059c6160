// Global atoms: strings named by 16-bit numbers, counted by their users.
//
// String atoms are 0xC000 to 0xFFFF and compared without regard to case;
// integer atoms ("#123", or a number below 0xC000 given as MAKEINTATOM) are
// the number itself and never stored. With a desk the table is the desk's,
// the same in every process; a process alone has its own.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"

namespace win16 {

using ATOM = uint16_t;

inline const char* MAKEINTATOM(WORD n) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(n));
}

// Adds one user of the string's atom (making it when new); 0 for an empty
// string, a string over 255 characters, or a full table.
ATOM GlobalAddAtom(const char* name);
// The string's atom, or 0 when it has none.
ATOM GlobalFindAtom(const char* name);
// One user less; the atom goes with its last user. Returns 0 on success, the
// atom when it names no atom.
ATOM GlobalDeleteAtom(ATOM atom);
// Copies the atom's string ("#n" for an integer atom), cut to size - 1
// characters; returns its length, 0 for an atom that does not exist.
UINT GlobalGetAtomName(ATOM atom, char* buffer, int size);

}  // namespace win16
