// CAS error codes. A failed call answers the two's complement of
// class << 8 | subcode in AX; an event's status word holds the same value.
#pragma once

#include <cstdint>
#include <string>

namespace cas {

constexpr int16_t CasError(int error_class, int subcode) {
  return static_cast<int16_t>(-((error_class << 8) | subcode));
}
// Class 3: a DOS error stopped the event (subcode: the DOS error number).
constexpr int16_t DosFailure(uint16_t dos_error) { return CasError(3, dos_error & 0xFF); }

namespace error {
// Class 2: fatal errors, nothing was sent.
constexpr int16_t kUnknownCommand = CasError(2, 0x01);
constexpr int16_t kBadEventHandle = CasError(2, 0x02);
constexpr int16_t kFindNextBeforeFirst = CasError(2, 0x03);
constexpr int16_t kNoMoreEvents = CasError(2, 0x04);
constexpr int16_t kInvalidQueue = CasError(2, 0x07);
constexpr int16_t kBadControlFile = CasError(2, 0x08);
constexpr int16_t kBoardBusy = CasError(2, 0x09);
constexpr int16_t kInvalidParameter = CasError(2, 0x0A);
constexpr int16_t kUnknownTaskType = CasError(2, 0x80);
constexpr int16_t kBadPhoneNumber = CasError(2, 0x81);
constexpr int16_t kBadPcxHeader = CasError(2, 0x82);
constexpr int16_t kUnexpectedEof = CasError(2, 0x83);
constexpr int16_t kTooManyDialRetries = CasError(2, 0x85);  // the number stayed busy
constexpr int16_t kNoFileToSend = CasError(2, 0x86);
constexpr int16_t kTooManyPages = CasError(2, 0x88);
// Class 4: fax errors.
constexpr int16_t kLineDead = CasError(4, 0x0D);  // the line dropped during the call
constexpr int16_t kNoAnswer = CasError(4, 0x63);  // cannot get through to the remote unit
}  // namespace error

// What an event status or a failed call's AX means, in words: "sent" for 0,
// "no answer: cannot get through to the remote unit" for -1123 (4:63h),
// "DOS error 2" for class 3, else the class and subcode ("fax error 4:21h").
std::string ErrorWords(int16_t code);
// The few words that fit beside the code in a line's panel ("no answer",
// "busy", "line dropped", "DOS error 2"); empty for a code without them.
std::string ShortErrorWords(int16_t code);

}  // namespace cas
