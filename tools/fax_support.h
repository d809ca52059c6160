// What the end-to-end tests, the demo and the benchmark do to a shared tree
// besides running the programs: queue a fax as the DOS client does, and
// read the record files the server writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/fields/record_layout.h"

namespace e2e {

struct FaxRequest {
  std::string root;       // the tree: a DOS path or a host path under a mapped drive
  std::string user;       // user id
  std::string number;     // fax number, codes and all
  std::string file;       // host path of the document
  std::string subject;
  std::string recipient;
  std::string company;
  bool job_file = false;  // an event as the job-file intake makes it (state 0)
  // A PostScript or PCL body for the server to convert: copied into
  // "FaxOut\" under a ".P" stamp name, the event not ready (ready 0).
  bool convert = false;
  std::string cover_page;  // a cover template of "INI\" (cover_used 1), or none
};

struct QueuedFax {
  std::string entry_id;
  std::string document;  // name in "Docs\"
};

// Copies the document into "Docs\" under a new document name of the user's
// (a text as the DOS client names it, "I"; a DCX file as the printer driver
// names it, "S"), counts it in docs.dat, and inserts a "Waiting" event for
// it, due at once and filed into the user's "Default" folder (a body to
// convert goes to "FaxOut\" instead, uncounted). False with *error on
// failure.
bool QueueFax(const FaxRequest& request, QueuedFax& queued, std::string* error);

// The records of a record-manager file (DOS path) in key 0 order.
std::vector<std::vector<uint8_t>> ReadRecords(const std::string& dos_path, uint16_t length);

// The layout of a record file by its name: event.dat, history.dat,
// m_receiv.dat, docs.dat, else a folder file. length receives the record
// length.
std::span<const records::Field> LayoutOf(const std::string& path, uint16_t& length);

// One record as lines "field value", dates as dd/mm/yyyy; empty texts and
// zero words are left out, as are reserved fields.
std::string FormatRecord(std::span<const records::Field> layout, records::ConstBytes record);

// The DOS form of a path given as a host path (or as a DOS path); DosRoot
// ends it in "\".
std::string DosPath(const std::string& path);
std::string DosRoot(const std::string& root);

}  // namespace e2e
