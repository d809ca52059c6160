// Task control files as the driver takes them, and the pages they send.
//
// A task is accepted when its control file reads as a send event of a fax
// transfer type with a dial string, and every file it names exists. Its
// pages are, in order: the cover page made from the cover text between the
// header and the first file record (with the logo at the top when the
// header names a readable one), then each file's pages: a text file
// (type 0) put on pages with the built-in font, a PCX file (type 1) as one
// page, a DCX file (type 2) page by page. Image pages keep their rows as
// they are and are made 1728 dots wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faxnet/pcx.h"

namespace casd {

struct TaskFile {
  std::vector<uint8_t> bytes;  // the whole control file
  std::string cover_text;      // empty: no cover page
  struct File {
    uint8_t type = 0;
    std::string path;  // DOS path from the record
    size_t record_offset = 0;
  };
  std::vector<File> files;
  std::string dial;
  int transfer_type = 0;
  std::string logo_path;
};

// Reads and checks the task control file at a DOS path. Answers 0, or the
// CAS error code that refuses the task.
int16_t ReadTask(const std::string& dos_path, TaskFile& task);

struct PreparedFax {
  std::vector<faxnet::Bytes> pages;  // PCX pages
  struct FilePages {
    int first = 0;  // index of the file's first page in pages
    int count = 0;
    uint32_t size = 0;  // bytes of the file
  };
  std::vector<FilePages> files;  // one per file record
  int cover_pages = 0;
};

// Puts a task's files on pages. Answers 0 or the CAS error for the event.
int16_t PrepareFax(const TaskFile& task, PreparedFax& fax);

// Whole host files; reading stops with false beyond limit bytes.
bool ReadHostFile(const std::string& host_path, std::vector<uint8_t>& data, size_t limit);
// Writes under a temporary name in the same directory and renames into place.
bool WriteHostFileAtomically(const std::string& host_path, const std::vector<uint8_t>& data);

}  // namespace casd
