#include "server/server_config.h"

#include <algorithm>

namespace server {

using records::GetInt;
using records::GetText;
using records::PutInt;
using records::PutText;

LineConfig DecodeLineConfig(std::span<const uint8_t> block) {
  LineConfig line;
  line.rprnp = GetText(block, kLineRprnp);
  line.prefix = GetText(block, kLinePrefix);
  line.rgroup = GetText(block, kLineRgroup);
  line.ruser = GetText(block, kLineRuser);
  line.reserved = static_cast<int16_t>(GetInt(block, kLineReserved));
  line.incoming = static_cast<int16_t>(GetInt(block, kLineIncoming));
  line.outgoing = static_cast<int16_t>(GetInt(block, kLineOutgoing));
  line.pport = static_cast<int16_t>(GetInt(block, kLinePport));
  line.ptype = static_cast<int16_t>(GetInt(block, kLinePtype));
  line.mplx = GetText(block, kLineMplx);
  line.lx_type = static_cast<int16_t>(GetInt(block, kLineLxType));
  return line;
}

void EncodeLineConfig(const LineConfig& line, std::span<uint8_t> block) {
  PutText(block, kLineRprnp, line.rprnp);
  PutText(block, kLinePrefix, line.prefix);
  PutText(block, kLineRgroup, line.rgroup);
  PutText(block, kLineRuser, line.ruser);
  PutInt(block, kLineReserved, line.reserved);
  PutInt(block, kLineIncoming, line.incoming);
  PutInt(block, kLineOutgoing, line.outgoing);
  PutInt(block, kLinePport, line.pport);
  PutInt(block, kLinePtype, line.ptype);
  PutText(block, kLineMplx, line.mplx);
  PutInt(block, kLineLxType, line.lx_type);
}

ServerConfigRecord DecodeServerConfig(std::span<const uint8_t> record) {
  std::vector<uint8_t> bytes(kServerConfigLength, 0);
  std::copy_n(record.begin(), std::min<size_t>(record.size(), kServerConfigLength), bytes.begin());
  ServerConfigRecord config;
  config.server_number = static_cast<int16_t>(GetInt(bytes, kCfgServerNumber));
  config.retry_text = GetText(bytes, kCfgRetryText);
  config.delay_text = GetText(bytes, kCfgDelayText);
  config.fax_lines_text = GetText(bytes, kCfgFaxLinesText);
  config.device_type = static_cast<int16_t>(GetInt(bytes, kCfgDeviceType));
  config.options = static_cast<int16_t>(GetInt(bytes, kCfgOptions));
  config.converter = static_cast<int16_t>(GetInt(bytes, kCfgConverter));
  for (int k = 0; k < kConfigLines; ++k) {
    config.lines[k] = DecodeLineConfig(
        std::span<const uint8_t>(bytes).subspan(kLinesOffset + k * kLineConfigLength, kLineConfigLength));
  }
  config.bytes = std::move(bytes);
  return config;
}

std::vector<uint8_t> EncodeServerConfig(const ServerConfigRecord& config) {
  std::vector<uint8_t> bytes = config.bytes;
  bytes.resize(kServerConfigLength, 0);
  PutInt(bytes, kCfgServerNumber, config.server_number);
  PutText(bytes, kCfgRetryText, config.retry_text);
  PutText(bytes, kCfgDelayText, config.delay_text);
  // Only the text and its terminator change; the rest of the field keeps
  // whatever the Windows client left there.
  const std::string lines = config.fax_lines_text.substr(0, kCfgFaxLinesText.width - 1);
  std::copy(lines.begin(), lines.end(), bytes.begin() + kCfgFaxLinesText.offset);
  bytes[kCfgFaxLinesText.offset + lines.size()] = 0;
  PutInt(bytes, kCfgDeviceType, config.device_type);
  PutInt(bytes, kCfgOptions, config.options);
  PutInt(bytes, kCfgConverter, config.converter);
  for (int k = 0; k < kConfigLines; ++k) {
    EncodeLineConfig(config.lines[k],
                     std::span<uint8_t>(bytes).subspan(kLinesOffset + k * kLineConfigLength, kLineConfigLength));
  }
  return bytes;
}

}  // namespace server
