// The send form: a captured print job is addressed over the foreground
// screen and queued as a fax by a job control file next to the body in
// "FAXOUT\", which the fax server reads. Also the body file's name and the
// pop-up address list picker.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fields/record_layout.h"
#include "popsend/windows.h"

namespace popsend {

// SendRecord: the form's field buffers, zero-filled before the form opens.
namespace send_record {
inline constexpr records::Field kTo{"to", 0, 32, records::kText};
inline constexpr records::Field kCompany{"company", 32, 32, records::kText};
inline constexpr records::Field kFaxNumber{"faxnumber", 64, 48, records::kText};
inline constexpr records::Field kSubject{"subject", 112, 32, records::kText};
inline constexpr records::Field kCover{"cover", 144, 2, records::kText};
inline constexpr records::Field kPriority{"priority", 146, 2, records::kText};
inline constexpr int kSize = 148;
}  // namespace send_record

// PopupAddressRecord: one entry of "Addrbks\<user>.dos".
namespace popup_address {
inline constexpr records::Field kName{"name", 0, 32, records::kFixedText};
inline constexpr records::Field kCompany{"company", 32, 32, records::kFixedText};
inline constexpr records::Field kFaxNumber{"faxnumber", 64, 48, records::kFixedText};
inline constexpr int kSize = 112;
}  // namespace popup_address

// What the form takes from the user's settings.
struct SendSettings {
  std::string root_dir;  // ends in a backslash
  std::string user_id;   // first character as stored, the rest lower case
  int fax_type = 0;      // 0 text, 1 PCL, 2 PostScript
  bool cover_default = false;
  bool priority_default = false;
};

class SendForm {
 public:
  // scratch_segment: 1 KB of resident data for the address list's page.
  SendForm(Windows& windows, const SendSettings& settings, uint16_t scratch_segment);

  // Makes a uniquely named empty body file in "FAXOUT\" and answers its
  // path (empty when DOS could not make one); the job file's path and the
  // body name follow from it.
  std::string CreateBodyFile();
  const std::string& body_path() const { return body_path_; }
  const std::string& job_path() const { return job_path_; }
  const std::string& body_name() const { return body_name_; }

  // Runs the form over the screen and acts on how it ended: F2 queues the
  // fax, Esc discards the capture.
  void Run();
  void PickAddress(char* to, char* company, char* faxnumber);
  // 0, or -1 when the job file could not be written.
  int WriteJobFile(const uint8_t* record);
  int CheckFaxNumber(char* buffer);
  int CheckYesNo(char* buffer);
  // Refuses "|", CR and LF in a text field: they would forge a key or a
  // line of the job file.
  int CheckText(char* buffer);
  // The message CheckText shows for a value, or nullptr when it is accepted.
  static const char* TextRefusal(const char* buffer);
  // True when the value holds nothing but blanks.
  static bool Blank(const char* buffer);

  // The resident data segment whose capture state marks the job file's
  // rename (0: none kept).
  void set_state_segment(uint16_t segment) { state_segment_ = segment; }

  uint8_t* record() { return record_; }
  // How the last Run ended: the key, and whether a job file was written.
  int last_key() const { return last_key_; }
  bool queued() const { return queued_; }

 private:
  void DeleteFiles();

  Windows& w_;
  Runtime& rt_;
  SendSettings settings_;
  uint16_t scratch_;
  uint16_t state_segment_ = 0;
  uint8_t record_[send_record::kSize] = {};
  std::string body_path_, job_path_, body_name_;
  int last_key_ = 0;
  bool queued_ = false;
};

}  // namespace popsend
