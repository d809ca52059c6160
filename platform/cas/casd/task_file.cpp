#include "platform/cas/casd/task_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/cas/cas_error.h"
#include "platform/cas/cas_layout.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/network.h"
#include "platform/faxnet/text_pages.h"

namespace casd {
namespace {

constexpr size_t kMaxControlFile = 64 * 1024 * 1024;
constexpr size_t kMaxDocument = 64 * 1024 * 1024;

// Host path of an existing file named by a DOS path, or the CAS error.
int16_t ExistingFile(const std::string& dos_path, std::string& host) {
  dos::ResolvedPath r;
  const uint16_t err = dos::ResolvePath(dos_path, r);
  if (err != 0) return cas::DosFailure(err);
  if (r.device) return cas::DosFailure(dos::kAccessDenied);
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return cas::DosFailure(dos::kFileNotFound);
  if (!S_ISREG(st.st_mode)) return cas::DosFailure(dos::kAccessDenied);
  host = r.host;
  return 0;
}

int16_t ImageFailure(faxnet::ImageError e) {
  if (e == faxnet::ImageError::kTruncated) return cas::error::kUnexpectedEof;
  if (e == faxnet::ImageError::kTooManyPages) return cas::error::kTooManyPages;
  return cas::error::kBadPcxHeader;
}

int16_t AddImage(faxnet::ByteView data, PreparedFax& fax) {
  faxnet::Bitmap page;
  faxnet::ImageError e;
  if (!faxnet::DecodePcx(data, page, &e)) return ImageFailure(e);
  fax.pages.push_back(faxnet::EncodePcx(faxnet::FitWidth(page)));
  return 0;
}

}  // namespace

bool ReadHostFile(const std::string& host_path, std::vector<uint8_t>& data, size_t limit) {
  data.clear();
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > limit) return false;
  in.seekg(0);
  data.resize(static_cast<size_t>(size));
  if (size > 0) in.read(reinterpret_cast<char*>(data.data()), size);
  return static_cast<bool>(in) || in.eof();
}

bool WriteHostFileAtomically(const std::string& host_path, const std::vector<uint8_t>& data) {
  const size_t slash = host_path.rfind('/');
  const std::string tmp = host_path.substr(0, slash + 1) + "." + host_path.substr(slash + 1) + "." +
                          std::to_string(getpid()) + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), host_path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

int16_t ReadTask(const std::string& dos_path, TaskFile& task) {
  using namespace cas;
  task = TaskFile();
  std::string host;
  if (const int16_t e = ExistingFile(dos_path, host); e != 0) return e;
  if (!ReadHostFile(host, task.bytes, kMaxControlFile)) return error::kBadControlFile;
  const records::ConstBytes b(task.bytes.data(), task.bytes.size());
  if (task.bytes.size() < kHeaderSize) return error::kBadControlFile;
  if (records::GetInt(b, header::kEventType) != 0) return error::kUnknownTaskType;
  task.transfer_type = static_cast<int>(records::GetInt(b, header::kTransferType));
  if (task.transfer_type > 1) return error::kUnknownTaskType;
  const size_t count = static_cast<size_t>(records::GetInt(b, header::kFileCount));
  const size_t first = static_cast<size_t>(records::GetInt(b, header::kFirstFileOffset));
  if (count > kMaxFileRecords || first < kHeaderSize || first + count * kFileRecordSize > task.bytes.size())
    return error::kBadControlFile;
  task.dial = records::GetText(b, header::kPhoneNumber);
  if (faxnet::SplitDialString(task.dial).number.empty()) return error::kBadPhoneNumber;

  // Cover text: up to the first zero before the first file record.
  for (size_t i = kHeaderSize; i < first && task.bytes[i] != 0; ++i) task.cover_text += static_cast<char>(task.bytes[i]);
  if (task.cover_text.empty() && records::GetInt(b, header::kCoverFlag) == 1) task.cover_text = "\r\n";
  task.logo_path = records::GetText(b, header::kLogoPath);

  for (size_t i = 0; i < count; ++i) {
    const size_t at = first + i * kFileRecordSize;
    const records::ConstBytes r(task.bytes.data() + at, kFileRecordSize);
    TaskFile::File f;
    f.type = static_cast<uint8_t>(records::GetInt(r, file_record::kFileType));
    f.path = records::GetText(r, file_record::kPath);
    f.record_offset = at;
    if (f.type > 2) return error::kBadControlFile;
    if (f.path.empty()) return error::kNoFileToSend;
    if (const int16_t e = ExistingFile(f.path, host); e != 0) return e;
    task.files.push_back(f);
  }
  if (task.files.empty() && task.cover_text.empty()) return error::kNoFileToSend;
  return 0;
}

int16_t PrepareFax(const TaskFile& task, PreparedFax& fax) {
  using namespace cas;
  fax = PreparedFax();
  const bool fine = task.transfer_type == 0;
  if (!task.cover_text.empty()) {
    faxnet::Bitmap logo;
    bool have_logo = false;
    std::string host;
    std::vector<uint8_t> data;
    if (!task.logo_path.empty() && ExistingFile(task.logo_path, host) == 0 &&
        ReadHostFile(host, data, kMaxDocument)) {
      have_logo = faxnet::DecodePcx(data, logo);
    }
    for (const faxnet::Bitmap& p : faxnet::RenderText(task.cover_text, fine, have_logo ? &logo : nullptr))
      fax.pages.push_back(faxnet::EncodePcx(p));
    fax.cover_pages = static_cast<int>(fax.pages.size());
  }
  for (const TaskFile::File& f : task.files) {
    std::string host;
    if (const int16_t e = ExistingFile(f.path, host); e != 0) return e;
    std::vector<uint8_t> data;
    if (!ReadHostFile(host, data, kMaxDocument)) return error::kTooManyPages;
    PreparedFax::FilePages fp;
    fp.first = static_cast<int>(fax.pages.size());
    fp.size = static_cast<uint32_t>(data.size());
    if (f.type == 0 && !faxnet::IsDcx(data)) {
      const std::string text(data.begin(), data.end());
      for (const faxnet::Bitmap& p : faxnet::RenderText(text, fine)) {
        if (fax.pages.size() >= faxnet::kDcxMaxPages) return error::kTooManyPages;
        fax.pages.push_back(faxnet::EncodePcx(p));
      }
    } else if (f.type == 1 && !faxnet::IsDcx(data)) {
      if (const int16_t e = AddImage(data, fax); e != 0) return e;
    } else {
      // A DCX file; a file recorded as PCX that carries a DCX header is taken as one too.
      std::vector<faxnet::ByteView> pages;
      faxnet::ImageError e;
      if (!faxnet::SplitDcx(data, pages, &e)) return ImageFailure(e);
      for (faxnet::ByteView page : pages) {
        if (fax.pages.size() >= faxnet::kDcxMaxPages) return error::kTooManyPages;
        if (const int16_t err = AddImage(page, fax); err != 0) return err;
      }
    }
    fp.count = static_cast<int>(fax.pages.size()) - fp.first;
    fax.files.push_back(fp);
  }
  if (fax.pages.empty()) return error::kNoFileToSend;
  if (fax.pages.size() > faxnet::kDcxMaxPages) return error::kTooManyPages;
  return 0;
}

}  // namespace casd
