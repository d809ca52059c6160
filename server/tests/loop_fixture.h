// Test helpers for the main loop and the outgoing events: a shared tree made
// by the tree tool, the server's settings loaded from it in this process,
// the scripted device installed, events queued with their documents, and
// readers for what the server leaves in event.dat, docs.dat, the folder
// files and history.dat.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/record_manager.h"
#include "server/records/record_walk.h"
#include "server/startup.h"
#include "server/status_screen.h"
#include "server/tests/scripted_device.h"
#include "server/tests/server_fixture.h"

namespace server::test {

// Users Anna (1) and Bert (2); server 1 with the given server lines.
inline std::string LoopTreeWith(const std::string& server_lines) {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n"
         "server 1\n" +
         server_lines;
}

// n sending lines with the given outgoing bits.
inline std::string SendingLines(int n, int outgoing = 0) {
  std::string text = "  lines " + std::to_string(n) + "\n";
  for (int k = 1; k <= n; ++k)
    text += "  line " + std::to_string(k) + "\n    lx_type send\n    outgoing " + std::to_string(outgoing) + "\n";
  return text;
}

// A record file read whole, in key 0 order, through a block of its own.
inline std::vector<std::vector<uint8_t>> ReadRecords(const std::string& path, uint16_t length) {
  return records::ReadAllRecords(path, length);
}

class LoopTree : public ServerTree {
 public:
  void SetUp() override {
    ServerTree::SetUp();
    Set("VELMIRA_TICK_MS", "10");
    Scripted() = ScriptedDevice{};
    Scripted().log_path = dir_ + "/device.log";
    InstallScriptedDevice();
  }

  void TearDown() override {
    records::CloseEventFile(false);
    records::CloseHistoryFile(false);
    RemoveScriptedDevice();
    ServerTree::TearDown();
  }

  // Makes the tree and loads server id's settings and lines from it, as the
  // start-up does.
  void StartServer(const std::string& description, const std::string& id = "1") {
    MakeTree(description);
    for (const auto& [name, value] : ServerEnvironment(id)) Set(name, value);
    ReadEnvironment();
    ASSERT_TRUE(LoadConfiguration());
    SetPanelRows();
  }

  std::string Root() const { return Settings().root; }

  // The screen of this process as text, for failure messages.
  static std::string ScreenLines() {
    std::string text;
    for (const std::string& row : CurrentScreen().Lines()) text += row + "\n";
    return text;
  }
  std::string Host(const std::string& relative) const { return tree_ + "/" + relative; }

  // An event of Anna's, due since yesterday, filed into her "Incoming" folder.
  // Each new event is stamped a minute after the one before: the stored
  // time adds the clock's hundredths, which must not decide the queue's
  // order when a test runs across a second's boundary.
  records::EventForm NewEvent(const std::string& entry_id) const {
    records::EventForm form;
    form.queue_order = 2;
    form.date = "01/01/24";
    form.time = "10:" + dos::TwoDigits(static_cast<int>(new_events_++ % 60));
    form.kind = 1;
    form.owner = "Anna";
    form.user_number = 1;
    form.fax_number = "5551234";
    form.subject = "Quarterly figures";
    form.text_body = 1;
    form.document = "I0001001.001";
    form.status = "Waiting";
    form.recipient = "Carl Holm";
    form.sender_name = "Anna Berg";
    form.folder_name = "Incoming";
    form.folder_id = "00102000";
    form.entry_id = entry_id;
    form.state = 1;
    form.ready = 1;
    form.company = "Holm Shipping and Trading Company";
    return form;
  }

  // Page files 001 to pages of the form's document in Docs\ (read-only, as
  // the server marks them), the document counted once, and the event.
  void Queue(records::EventForm& form, int pages = 1) {
    for (int k = 1; k <= pages; ++k) {
      const std::string name = records::DocumentName(form.document, k);
      WriteHostFile(Host("Docs/" + name), "page " + std::to_string(k));
      dos::SetAttributes(Root() + "Docs\\" + name, dos::kAttrReadOnly);
    }
    records::DocTrackInsert(form);
    ASSERT_TRUE(records::OpenEventFile());
    ASSERT_TRUE(records::AppendEvent(form)) << form.entry_id << "\n" << ScreenLines();
  }

  std::vector<records::EventForm> QueuedEvents() {
    std::vector<records::EventForm> events;
    if (!records::OpenEventFile()) return events;
    uint16_t status = records::EventFileCall(records::kOpGetFirst, 0);
    while (status == 0) {
      records::EventForm form;
      records::LoadEvent(form);
      events.push_back(form);
      status = records::EventFileCall(records::kOpGetNext, 0);
    }
    return events;
  }

  std::optional<records::EventForm> Queued(const std::string& entry_id) {
    for (const records::EventForm& form : QueuedEvents())
      if (form.entry_id == entry_id) return form;
    return std::nullopt;
  }

  // Changes the stored event with entry_id through a position block of the
  // test's own, as another program would; true when it was found.
  template <typename Change>
  bool ChangeStored(const std::string& entry_id, Change change, uint16_t operation = records::kOpUpdate) {
    const std::string path = Root() + "INI\\event.dat";
    records::PositionBlock block{};
    std::vector<uint8_t> key(255, 0);
    std::copy(path.begin(), path.end(), key.begin());
    std::vector<uint8_t> data(records::kEventRecordLength, 0);
    uint16_t size = records::kEventRecordLength;
    if (records::RecordManagerCall(records::kOpOpen, block, data.data(), size, key.data(), 0) != 0) return false;
    bool found = false;
    size = records::kEventRecordLength;
    uint16_t status = records::RecordManagerCall(records::kOpGetFirst, block, data.data(), size, key.data(), 0);
    while (status == 0) {
      if (records::GetText(data, records::kEventEntryId) == entry_id) {
        change(records::Bytes(data));
        size = records::kEventRecordLength;
        found = records::RecordManagerCall(operation, block, data.data(), size, key.data(), 0) == 0;
        break;
      }
      size = records::kEventRecordLength;
      status = records::RecordManagerCall(records::kOpGetNext, block, data.data(), size, key.data(), 0);
    }
    uint16_t none = 0;
    records::RecordManagerCall(records::kOpClose, block, data.data(), none, key.data(), 0);
    return found;
  }

  bool DeleteStored(const std::string& entry_id) {
    return ChangeStored(entry_id, [](records::Bytes) {}, records::kOpDelete);
  }

  // The stored event moved back to 1 January 2024, as if its moment had
  // come: a retried event becomes due at once.
  void MakeDue(const std::string& entry_id) {
    ASSERT_TRUE(ChangeStored(entry_id, [](records::Bytes record) {
      records::PutDate(record, records::kEventDate, records::Date{1, 1, 2024});
    })) << entry_id;
  }

  // Folder entries of a folder file (by FolderId) and their entry ids.
  std::vector<std::vector<uint8_t>> FolderEntries(const std::string& folder_id) {
    return ReadRecords(Root() + "Folders\\" + folder_id + ".DAT", records::kFolderEntryLength);
  }
  std::vector<std::string> FiledIds(const std::string& folder_id) {
    std::vector<std::string> ids;
    for (const auto& entry : FolderEntries(folder_id)) ids.push_back(records::GetText(entry, records::kEntryEntryId));
    return ids;
  }

  std::vector<std::string> HistoryStatuses() {
    std::vector<std::string> statuses;
    for (const auto& record : ReadRecords(Root() + "Folders\\history.dat", records::kHistoryRecordLength))
      statuses.push_back(records::GetText(record, records::kHistStatus));
    return statuses;
  }

  // use_count and outcome of a document in docs.dat; nullopt when it has
  // no record.
  struct DocumentUse {
    int16_t use_count = 0;
    int16_t outcome = 0;
  };
  std::optional<DocumentUse> Document(const std::string& name) {
    for (const auto& record : ReadRecords(Root() + "Docs\\docs.dat", records::kDocumentRecordLength))
      if (records::GetText(record, records::kDocName) == name)
        return DocumentUse{static_cast<int16_t>(records::GetInt(record, records::kDocUseCount)),
                           static_cast<int16_t>(records::GetInt(record, records::kDocOutcome))};
    return std::nullopt;
  }

  // Submissions of the device log: "submit <server> <line> <entry> <try> ...".
  std::vector<std::string> Submissions() {
    std::vector<std::string> lines;
    for (const std::string& line : DeviceLog(Scripted().log_path))
      if (line.starts_with("submit ")) lines.push_back(line);
    return lines;
  }

  mutable unsigned new_events_ = 0;
};

}  // namespace server::test
