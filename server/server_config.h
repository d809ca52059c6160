// ServerConfigRecord: one record of INI\FSERV30.DAT per server, 1891 bytes,
// with eight LineConfig blocks of 214 bytes. The Windows client writes the
// file; the server only reads it (the tree tool writes it for tests and the
// demo). Little-endian; texts zero-terminated in zero-filled fields.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/fields/record_layout.h"

namespace server {

inline constexpr uint32_t kServerConfigLength = 1891;
inline constexpr uint32_t kLineConfigLength = 214;
inline constexpr int kConfigLines = 8;
inline constexpr uint32_t kLinesOffset = 179;

// ServerConfigRecord.
inline constexpr records::Field kCfgServerNumber{"server_number", 0, 2, records::kInt16};
inline constexpr records::Field kCfgRetryText{"retry_text", 2, 3, records::kText};
inline constexpr records::Field kCfgDelayText{"delay_text", 5, 3, records::kText};
// Only the text at the start of this field is read; the Windows client's
// bytes after its terminator are kept as they are.
inline constexpr records::Field kCfgFaxLinesText{"fax_lines_text", 8, 165, records::kText};
inline constexpr records::Field kCfgDeviceType{"device_type", 173, 2, records::kInt16};
inline constexpr records::Field kCfgOptions{"options", 175, 2, records::kInt16};
inline constexpr records::Field kCfgConverter{"converter", 177, 2, records::kInt16};
inline constexpr records::Field kCfgLines{"lines", kLinesOffset, kConfigLines * kLineConfigLength,
                                          records::kBytes};
inline constexpr records::Field kServerConfigFields[] = {
    kCfgServerNumber, kCfgRetryText, kCfgDelayText, kCfgFaxLinesText,
    kCfgDeviceType,   kCfgOptions,   kCfgConverter, kCfgLines,
};

// LineConfig, offsets inside its block.
inline constexpr records::Field kLineRprnp{"rprnp", 0, 51, records::kText};
inline constexpr records::Field kLinePrefix{"prefix", 51, 81, records::kText};
inline constexpr records::Field kLineRgroup{"rgroup", 132, 33, records::kText};
inline constexpr records::Field kLineRuser{"ruser", 165, 33, records::kText};
inline constexpr records::Field kLineReserved{"reserved", 198, 2, records::kInt16};
inline constexpr records::Field kLineIncoming{"incoming", 200, 2, records::kInt16};
inline constexpr records::Field kLineOutgoing{"outgoing", 202, 2, records::kInt16};
inline constexpr records::Field kLinePport{"pport", 204, 2, records::kInt16};
inline constexpr records::Field kLinePtype{"ptype", 206, 2, records::kInt16};
inline constexpr records::Field kLineMplx{"mplx", 208, 4, records::kText};
inline constexpr records::Field kLineLxType{"lx_type", 212, 2, records::kInt16};
inline constexpr records::Field kLineConfigFields[] = {
    kLineRprnp,    kLinePrefix,   kLineRgroup, kLineRuser, kLineReserved, kLineIncoming,
    kLineOutgoing, kLinePport,    kLinePtype,  kLineMplx,  kLineLxType,
};

// Incoming bits.
inline constexpr int16_t kIncomingConfirmation = 2;
inline constexpr int16_t kIncomingPrint = 4;
// Outgoing bits.
inline constexpr int16_t kOutgoingReport = 2;
inline constexpr int16_t kOutgoingHardCopy = 4;
inline constexpr int16_t kOutgoingHistory = 8;
// lx_type bits.
inline constexpr int16_t kLineReceives = 1;
inline constexpr int16_t kLineSends = 2;

struct LineConfig {
  std::string rprnp;   // print option text replacing the line's print mode
  std::string prefix;  // dialling prefix
  std::string rgroup;  // routing group of received faxes, "None" = none
  std::string ruser;   // routing user of received faxes, "None" = none
  int16_t reserved = 0;
  int16_t incoming = 0;
  int16_t outgoing = 0;
  int16_t pport = 0;   // 1 LPT1, 2 LPT2, 3 LPT3
  int16_t ptype = 0;   // 0 PCL, 1 PostScript
  std::string mplx;    // decimal text of the CAS multiplex number
  int16_t lx_type = 0;
  bool operator==(const LineConfig&) const = default;
};

struct ServerConfigRecord {
  int16_t server_number = 0;
  std::string retry_text;
  std::string delay_text;
  std::string fax_lines_text;
  int16_t device_type = 0;  // 0 CAS, 1 Gamma Fax, 2 Faxination, 3 Brooktrout
  int16_t options = 0;      // 1 CSI routing, 2 DID routing, 3 both
  int16_t converter = 0;    // 0 none, 1 UltraScript, 2 GammaScript, 3 LaserFax
  std::array<LineConfig, kConfigLines> lines;
  // The record as read (kServerConfigLength bytes), so that bytes no field
  // names survive a rewrite; empty for a record made in memory.
  std::vector<uint8_t> bytes;
  bool operator==(const ServerConfigRecord&) const = default;
};

// Reads a record; bytes past the end of a short record read as zero.
ServerConfigRecord DecodeServerConfig(std::span<const uint8_t> record);
// Writes the fields over config.bytes (or over zeros when it is empty).
std::vector<uint8_t> EncodeServerConfig(const ServerConfigRecord& config);

LineConfig DecodeLineConfig(std::span<const uint8_t> block);
void EncodeLineConfig(const LineConfig& line, std::span<uint8_t> block);

}  // namespace server
