// The OLE vocabulary the storage layer and the object model share: result
// codes, class ids and the storage open-mode flags.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ole {

using HRESULT = int32_t;
using SCODE = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
// A call to an object whose server has gone (killed, or ended on its own).
constexpr HRESULT RPC_E_SERVER_DIED = static_cast<HRESULT>(0x80010007);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020);
constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FF);
constexpr HRESULT STG_E_NOTCURRENT = static_cast<HRESULT>(0x80030101);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Storage and stream open modes.
enum : uint32_t {
  STGM_DIRECT = 0x00000000,
  STGM_TRANSACTED = 0x00010000,
  STGM_READ = 0x00000000,
  STGM_WRITE = 0x00000001,
  STGM_READWRITE = 0x00000002,
  STGM_SHARE_DENY_NONE = 0x00000040,
  STGM_SHARE_DENY_READ = 0x00000030,
  STGM_SHARE_DENY_WRITE = 0x00000020,
  STGM_SHARE_EXCLUSIVE = 0x00000010,
  STGM_CREATE = 0x00001000,
  STGM_FAILIFTHERE = 0x00000000,
  STGM_DELETEONRELEASE = 0x04000000,
};
constexpr uint32_t kAccessMask = 0x3;
constexpr uint32_t kShareMask = 0x70;

// Commit flags.
enum : uint32_t {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
};

// A class id in its file form: Data1 (32-bit), Data2 and Data3 (16-bit),
// little-endian, then the eight bytes of Data4 in order.
struct CLSID {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const CLSID&) const = default;
  bool IsNull() const { return *this == CLSID{}; }
  // "{1A1D9141-EA47-101A-BB57-0298DFEFEA9D}"
  std::string ToString() const;
  static std::optional<CLSID> FromString(std::string_view text);
};
using IID = CLSID;

constexpr CLSID CLSID_NULL{};

}  // namespace ole
