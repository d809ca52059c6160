// The registration database: the tree of keys under HKEY_CLASSES_ROOT, each
// with a text value, that OLE finds class factories and servers in.
//
// It lives in the Windows directory as the text file REG.DAT, one key a
// line from the root down ("HKEY_CLASSES_ROOT\CLSID\{...}\LocalServer =
// F:\VELMIRA\EDIT.EXE"; a key without a value has no " = "), after the
// header line "REGEDIT". Key names are found without regard to case and keep
// the case they were made with. Every call reads the file afresh and every
// change writes it whole under a temporary name that is renamed over it, so
// what one program registers the next lookup of another sees, and a kill
// never leaves half a database.
#pragma once

#include "platform/win16/types.h"

namespace win16 {

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 1;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_BADDB = 1;             // the file is not a database
constexpr LONG ERROR_BADKEY = 2;            // no such key, or a handle not open
constexpr LONG ERROR_CANTOPEN = 3;
constexpr LONG ERROR_CANTREAD = 4;
constexpr LONG ERROR_CANTWRITE = 5;
constexpr LONG ERROR_INVALID_PARAMETER = 7;
constexpr LONG ERROR_ACCESS_DENIED = 8;       // the root itself cannot be deleted
constexpr LONG ERROR_NO_MORE_ITEMS = 259;   // RegEnumKey past the last subkey

constexpr DWORD REG_SZ = 1;

// Opens an existing key below `key` ("CLSID\{...}"; null or "" opens `key`
// again).
LONG RegOpenKey(HKEY key, const char* subkey, HKEY* result);
// Opens a key, making it and the keys on its way when missing.
LONG RegCreateKey(HKEY key, const char* subkey, HKEY* result);
LONG RegCloseKey(HKEY key);
// Deletes a key with all its subkeys.
LONG RegDeleteKey(HKEY key, const char* subkey);
// The value of `key` or of its subkey: at most *size - 1 characters and a 0
// are copied; *size becomes the whole value's size with its 0. A key
// without a value gives "".
LONG RegQueryValue(HKEY key, const char* subkey, char* value, LONG* size);
// Sets the value of `key` or of its subkey (made when missing); only REG_SZ.
LONG RegSetValue(HKEY key, const char* subkey, DWORD type, const char* value, DWORD size);
// The name of the index-th subkey (in the order they were made), cut to
// size - 1 characters.
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size);

}  // namespace win16
