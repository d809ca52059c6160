/*
 * Keeps address books as keyed record files and turns their records into entries and list lines.
 * The calls that find, list, insert, update and delete each open the book on a position block of
 * their own and close it before returning, so no file stays open between them. A stamp made from
 * the time and the user number identifies a record: it is the first key, and list lines carry it
 * so that a chosen line leads back to its record. Texts pass through one table of rules on the way
 * in and out.
 */
#include "dosclient/address_book.h"

#include "dosclient/client_state.h"
#include "dosclient/collating_table.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "server/charset.h"
#include "server/records/create_spec.h"

#include <algorithm>
#include <cstring>

namespace dosclient {

// Key positions count from 1, so the stamp at 1 to 8 is bytes 0 to 7 of the record. The name key
// covers 9 to 75 and so takes in the company at 42 to 74: the same name may appear again under
// another company. Only the company key allows duplicates.
std::vector<uint8_t> AddressBookSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kAddressRecordLength;
  file_spec.page_size = 2048;
  records::Key stamp;
  stamp.modifiable = true;
  stamp.segments = {{1, 8, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeInteger}};
  records::Key name;
  name.modifiable = true;
  name.segments = {{9, 67, records::kKeyExtendedType | records::kKeyModifiable | records::kKeyCollating,
                    records::kTypeString}};
  records::Key company;
  company.duplicates = true;
  company.modifiable = true;
  company.segments = {{42, 33,
                       records::kKeyExtendedType | records::kKeyModifiable | records::kKeyDuplicates |
                           records::kKeyCollating,
                       records::kTypeZString}};
  file_spec.keys = {stamp, name, company};
  std::vector<uint8_t> bytes = records::EncodeCreateSpec(file_spec);
  // The name and company keys are flagged as collating, so the table that orders them has to
  // follow the encoded specification.
  const CollatingTable& table = SortTable();
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

std::string AddressBookPath(std::string_view root, std::string_view book) {
  return std::string(root) + "Addrbks\\" + std::string(book);
}

bool OpenAddressBook(records::PositionBlock& block, std::string_view root, std::string_view book) {
  return OpenOrCreate(block, AddressBookPath(root, book), 0, AddressBookSpec(), "AddressBOOK OPEN",
                      "AddressBook Create", "AddressBook OPEN 3");
}

// The book's name enters the client state before the file is opened, so it stays there even when
// the check answers false.
bool CheckAddressBook(std::string_view root, std::string_view book) {
  Client().address_book = std::string(book);
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  // The statistics: the file description, the record length first; the
  // buffer holds the keys and the collating table too.
  std::vector<uint8_t> stat(1024, 0);
  KeyBytes key;
  const uint16_t status = RecordCall(records::kOpStat, block, stat.data(), static_cast<uint16_t>(stat.size()), key);
  // ShowRecordStatus answers true for a failure, hence the negation. A file with another record
  // length is refused, since the calls here work with buffers of exactly kAddressRecordLength.
  const bool good = !ShowRecordStatus("Check Status Pbook", status) && records::Le16(stat, 0) == kAddressRecordLength;
  CloseRecordFile(block, "Close Addressbook");
  return good;
}

namespace {

using records::ConstBytes;
using records::GetText;
using records::PutText;

// Takes blanks from the end only; a text of nothing but blanks becomes empty.
std::string CutBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Iso(std::string text) {
  server::ToIsoText(text);
  return text;
}

// The text fields in the order of the memory form, with the rule of each:
// converted on writing, converted on reading.
struct TextRule {
  records::Field field;
  std::string AddressEntry::*member;
  // Applied before the conversion on writing and after it on reading. The company's 32 characters
  // leave one byte of its 33-byte key for the closing zero.
  size_t limit;
  bool to_iso;
  bool to_dos;
};
const TextRule kRules[] = {
    {kAddressCompany, &AddressEntry::company, 32, true, true},
    {kAddressFaxNumber, &AddressEntry::fax_number, 47, false, false},
    {kAddressStreet, &AddressEntry::street, 25, true, true},
    {kAddressCity, &AddressEntry::city, 25, true, true},
    {kAddressCounty, &AddressEntry::county, 20, true, true},
    {kAddressCountry, &AddressEntry::country, 20, true, true},
    {kAddressPostcode, &AddressEntry::postcode, 10, true, true},
    {kAddressComment, &AddressEntry::comment, 50, true, true},
    {kAddressSalutation, &AddressEntry::salutation, 30, true, true},
    {kAddressPhoneNumber, &AddressEntry::phone_number, 25, false, false},
    {kAddressCarPhone, &AddressEntry::car_phone, 25, false, false},
    {kAddressTelexNumber, &AddressEntry::telex_number, 20, false, true},
    {kAddressCallback, &AddressEntry::callback, 20, true, true},
    {kAddressCountryCode, &AddressEntry::country_code, 10, true, true},
    {kAddressName, &AddressEntry::name, 32, true, true},
};

// The length passed is fixed, so the record must hold at least kAddressRecordLength bytes. Key
// number 0 is the stamp, the first key of the specification.
uint16_t BookCall(uint16_t operation, records::PositionBlock& block, std::vector<uint8_t>& record, KeyBytes& key,
                  int16_t key_number = 0) {
  return RecordCall(operation, block, record.data(), kAddressRecordLength, key, key_number);
}

KeyBytes StampKey(const RecordStamp& stamp) {
  KeyBytes key;
  std::memcpy(key.bytes.data(), stamp.data(), stamp.size());
  return key;
}

}  // namespace

// Bytes 0 to 3 hold the packed date and time, 4 the hundredths, 5 and 6 the user number with the
// low byte first, and 7 is zero. User 258 gives 2 and 1 in bytes 5 and 6. Two users inserting in
// the same hundredth therefore still get different stamps.
RecordStamp MakeRecordStamp(const dos::DateTime& moment, int user_number) {
  RecordStamp stamp{};
  records::PutLe32(stamp, 0, dos::PackDateTime(moment));
  stamp[4] = static_cast<uint8_t>(moment.hundredths);
  records::PutLe16(stamp, 5, static_cast<uint16_t>(user_number));
  stamp[7] = 0;
  return stamp;
}

dos::DateTime NextStampMoment(const dos::DateTime& moment) {
  if (moment.hundredths < 99) {
    dos::DateTime next = moment;
    ++next.hundredths;
    return next;
  }
  // DOS packs seconds in steps of two, so one second more could pack to the same value and repeat
  // a stamp already tried. From 10:00:04.99 the next moment is 10:00:06.00.
  dos::DateTime next = dos::AddSeconds(moment, 2);
  next.hundredths = 0;
  return next;
}

uint16_t InsertUnderFreshStamp(int user_number, const std::function<uint16_t(const RecordStamp&)>& insert,
                               const std::function<bool(const RecordStamp&)>& stamp_taken) {
  // Every try that clashes meets a record of its own, so the tries end;
  // the bound only guards against a file that answers wrongly.
  constexpr int kMostTries = 1 << 20;
  dos::DateTime moment = dos::Now();
  uint16_t status = records::kDuplicateKey;
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    const RecordStamp stamp = MakeRecordStamp(moment, user_number);
    status = insert(stamp);
    // A duplicate whose stamp is not in the file comes from another unique key. A later stamp
    // would not cure that, so the status goes back at once.
    if (status != records::kDuplicateKey || !stamp_taken(stamp)) return status;
    moment = NextStampMoment(moment);
  }
  return status;
}

// Overwrites only the stamp at the front of the record, which must have room for it, and does not
// look for a clash.
void TimeStampKey(records::Bytes record, int user_number) {
  const RecordStamp stamp = MakeRecordStamp(dos::Now(), user_number);
  std::memcpy(record.data(), stamp.data(), stamp.size());
}

// Columns count from 1: the name at 1 to 32, the company at 33 to 64, the fax number at 70 to 116.
// Each text replaces as many blanks as it is long, so the line keeps its 128 characters.
std::string AddressListLine(const AddressEntry& entry) {
  std::string line(128, ' ');
  auto put = [&line](size_t column, std::string_view text, size_t width) {
    text = text.substr(0, width);
    line.replace(column - 1, text.size(), text);
  };
  put(70, entry.fax_number, 47);
  put(33, entry.company, 32);
  put(1, entry.name, 32);
  // Offset 119 is column 120 for StampOfLine. The bytes are raw and may be zero, so the line has
  // to be handled by its length, not as a zero-terminated string.
  std::memcpy(line.data() + 119, entry.stamp.data(), kStampLength);
  return line;
}

// The column counts from 1 and must not be 0. A line too short to hold a whole stamp there gives a
// stamp of zeros.
RecordStamp StampOfLine(std::string_view line, size_t column) {
  RecordStamp stamp{};
  if (line.size() >= column - 1 + kStampLength) std::memcpy(stamp.data(), line.data() + column - 1, kStampLength);
  return stamp;
}

void EncodeAddress(const AddressEntry& entry, records::Bytes record, bool cut_blanks) {
  // An update passes in the record just read, so everything behind the stamp is cleared before the
  // new texts go in.
  std::fill(record.begin() + 8, record.end(), 0);
  std::memcpy(record.data(), entry.stamp.data(), kStampLength);
  for (const TextRule& rule : kRules) {
    std::string text = (entry.*rule.member).substr(0, rule.limit);
    // Name and company form the keys, so with blanks cut an entry typed with trailing blanks
    // clashes with the same one typed without. InsertAddress asks for this; UpdateAddress stores
    // the texts as they stand.
    if (cut_blanks && (rule.member == &AddressEntry::name || rule.member == &AddressEntry::company))
      text = CutBlanks(text);
    PutText(record, rule.field, rule.to_iso ? Iso(text) : text);
  }
}

AddressEntry DecodeAddress(ConstBytes record) {
  AddressEntry entry;
  std::memcpy(entry.stamp.data(), record.data(), kStampLength);
  for (const TextRule& rule : kRules) {
    const std::string text = GetText(record, rule.field);
    entry.*rule.member = (rule.to_dos ? server::ToDosText(text) : text).substr(0, rule.limit);
  }
  return entry;
}

bool ListRecordLines(records::PositionBlock& block, uint16_t length, std::string_view first_label,
                     std::string_view next_label, std::string (*line_of)(const std::vector<uint8_t>& record),
                     tui::TStringCollection& lines) {
  std::vector<uint8_t> record(length, 0);
  KeyBytes key;
  uint16_t status = RecordCall(records::kOpGetFirst, block, record.data(), length, key);
  ShowRecordStatus(first_label, status);
  // End of file on the first read means an empty file, which is a sound result with no lines.
  bool sound = status == records::kSuccess || status == records::kEndOfFile;
  while (status == records::kSuccess) {
    if (tui::LowMemory()) {
      WarningBox("Low Memory ");
      break;
    }
    lines.InsertText(line_of(record));
    status = RecordCall(records::kOpGetNext, block, record.data(), length, key);
    // End of file is the normal way out of the loop; another failure is shown and makes the result
    // false.
    if (status != records::kSuccess && status != records::kEndOfFile) sound = !ShowRecordStatus(next_label, status);
  }
  return sound;
}

bool ListAddresses(std::string_view root, std::string_view book, tui::TStringCollection& lines) {
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  const bool sound = ListRecordLines(
      block, kAddressRecordLength, "PBook getfirst", "PBook getNext",
      [](const std::vector<uint8_t>& record) { return AddressListLine(DecodeAddress(record)); }, lines);
  CloseRecordFile(block, "Close Addressbook");
  return sound;
}

// The caller fills in the stamp only. The entry is replaced as a whole when the record is found
// and left untouched otherwise.
bool FindAddress(std::string_view root, std::string_view book, AddressEntry& entry) {
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  std::vector<uint8_t> record(kAddressRecordLength, 0);
  KeyBytes key = StampKey(entry.stamp);
  const bool found =
      !ShowRecordStatus("Find PBook", BookCall(records::kOpGetEqual + records::kWaitLock, block, record, key));
  if (found) entry = DecodeAddress(record);
  CloseRecordFile(block, "Close Addressbook");
  return found;
}

bool InsertAddress(std::string_view root, std::string_view book, int user_number, AddressEntry& entry) {
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  std::vector<uint8_t> record(kAddressRecordLength, 0);
  // A clash of stamps takes a later one; a clash of the name and company is
  // the user's.
  const uint16_t status = InsertUnderFreshStamp(
      user_number,
      [&](const RecordStamp& stamp) {
        // Runs again for each try: the stamp is part of the record, so the record is encoded anew,
        // and the caller's entry ends up with the stamp that was stored.
        entry.stamp = stamp;
        EncodeAddress(entry, record, true);
        KeyBytes key;
        return BookCall(records::kOpInsert, block, record, key);
      },
      [&](const RecordStamp& stamp) {
        // A buffer of its own, so that looking up the stamp does not overwrite the record being
        // inserted.
        std::vector<uint8_t> found(kAddressRecordLength, 0);
        KeyBytes stamp_key = StampKey(stamp);
        return BookCall(records::kOpGetEqual, block, found, stamp_key) == records::kSuccess;
      });
  CloseRecordFile(block, "Close Addressbook");
  if (status != records::kSuccess) {
    WarningBox("This Name already exist");
    return false;
  }
  return true;
}

bool UpdateAddress(std::string_view root, std::string_view book, const AddressEntry& entry) {
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  std::vector<uint8_t> record(kAddressRecordLength, 0);
  KeyBytes key = StampKey(entry.stamp);
  bool updated = false;
  // The update works on the record the block is positioned at, so the locked read by stamp has to
  // come first. If it fails, nothing is written.
  if (!ShowRecordStatus("Seek PBook", BookCall(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    EncodeAddress(entry, record, false);
    // A fresh key, as the read took the first one by a reference it may write through.
    KeyBytes update_key = StampKey(entry.stamp);
    updated = !ShowRecordStatus("Update Addressbook", BookCall(records::kOpUpdate, block, record, update_key));
  }
  CloseRecordFile(block, "Close Addressbook");
  return updated;
}

bool DeleteAddress(std::string_view root, std::string_view book, const AddressEntry& entry) {
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  std::vector<uint8_t> record(kAddressRecordLength, 0);
  KeyBytes key = StampKey(entry.stamp);
  bool deleted = false;
  // As in UpdateAddress, the read makes the record current and the delete then removes it. Only
  // the entry's stamp matters here; its texts are not compared.
  if (!ShowRecordStatus("Seek PBook", BookCall(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    KeyBytes delete_key = StampKey(entry.stamp);
    deleted = !ShowRecordStatus("Delete Addressbook", BookCall(records::kOpDelete, block, record, delete_key));
  }
  CloseRecordFile(block, "Close Addressbook");
  return deleted;
}

}  // namespace dosclient
