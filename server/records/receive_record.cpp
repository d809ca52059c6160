#include "server/records/receive_record.h"

#include "server/records/event_record.h"
#include "server/records/history_record.h"

namespace records {

FileSpec ReceiveFileSpec() {
  FileSpec file_spec = HistoryFileSpec();
  file_spec.record_length = kReceiveRecordLength;
  return file_spec;
}

std::vector<uint8_t> EncodeReceive(const server::ReceivedFax& received, const dos::DateTime& inserted) {
  std::vector<uint8_t> record(kReceiveRecordLength, 0);
  Bytes r(record);
  PutDate(r, kRecvDate, {inserted.day, inserted.month, inserted.year});
  PutText(r, kRecvTime, TimeOfDayText(inserted));
  PutInt(r, kRecvConnectSeconds, received.connect_seconds);
  PutInt(r, kRecvConnectMinutes, received.connect_minutes);
  PutInt(r, kRecvConnectHours, received.connect_hours);
  PutInt(r, kRecvPages, received.pages);
  PutInt(r, kRecvErrorCount, received.error_count);
  PutText(r, kRecvRemoteId, received.remote_id);
  PutInt(r, kRecvFileType, received.file_type);
  PutText(r, kRecvPath, received.path);
  PutInt(r, kRecvBoardStatus, received.board_status);
  PutInt(r, kRecvTransferType, received.transfer_type);
  return record;
}

}  // namespace records
