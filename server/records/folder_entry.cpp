#include "server/records/folder_entry.h"

#include "server/records/event_record.h"

namespace records {

FileSpec FolderFileSpec() {
  FileSpec file_spec;
  file_spec.record_length = kFolderEntryLength;
  file_spec.page_size = 2048;
  Key moment;
  moment.segments = {{1, 4, kKeyExtendedType | kKeySegmented, kTypeDate},
                     {5, 9, kKeyExtendedType, kTypeZString}};
  Key entry;
  entry.duplicates = true;
  entry.modifiable = true;
  entry.segments = {{307, 9, kKeyExtendedType | kKeyModifiable | kKeyDuplicates, kTypeZString}};
  file_spec.keys = {moment, entry};
  return file_spec;
}

std::vector<uint8_t> EncodeFolderEntry(const server::DeviceResult& result, const dos::DateTime& filed) {
  std::vector<uint8_t> record(kFolderEntryLength, 0);
  Bytes r(record);
  PutDate(r, kEntryDate, {filed.day, filed.month, filed.year});
  PutText(r, kEntryTime, TimeOfDayText(filed));
  PutText(r, kEntryCompany, result.company);
  PutText(r, kEntrySubject, result.subject);
  PutText(r, kEntryRecipient, result.recipient);
  PutText(r, kEntryFaxNumber, result.fax_number);
  PutInt(r, kEntryPages, result.pages);
  PutText(r, kEntryRemoteId, result.remote_id);
  PutInt(r, kEntryDuration, result.duration);
  PutInt(r, kEntryHardCopy, result.hard_copy);
  PutInt(r, kEntryCoverUsed, result.cover_used);
  PutInt(r, kEntryResultCode, result.result_code);
  PutInt(r, kEntryAttachmentCount, result.attachment_count);
  for (int i = 0; i < kFolderAttachments; ++i) PutText(r, kEntryAttachment[i], result.attachments[i]);
  PutInt(r, kEntryKind, result.kind);
  PutInt(r, kEntryApiJob, result.api_job);
  PutText(r, kEntryDocument, result.document);
  PutText(r, kEntryCoverPage, result.cover_page);
  PutText(r, kEntryOwner, result.owner);
  PutText(r, kEntryEntryId, result.entry_id);
  return record;
}

}  // namespace records
