// The class library's string type: a byte string of the ANSI code page that
// converts to a C string, formats with printf rules and compares exactly.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace winfw {

class CString {
 public:
  CString() = default;
  CString(const char* text) : text_(text ? text : "") {}
  CString(std::string_view text) : text_(text) {}
  CString(std::string text) : text_(std::move(text)) {}

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  operator const char*() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  char GetAt(int index) const { return text_[static_cast<size_t>(index)]; }
  CString Left(int count) const { return text_.substr(0, static_cast<size_t>(count)); }
  CString Mid(int first) const {
    return first >= GetLength() ? CString() : CString(text_.substr(static_cast<size_t>(first)));
  }
  int Find(char c) const {
    size_t at = text_.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
  }
  // printf-style formatting into this string.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CString& operator=(const char* text) { text_ = text ? text : ""; return *this; }
  CString& operator+=(const CString& other) { text_ += other.text_; return *this; }
  CString& operator+=(char c) { text_ += c; return *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const char* b) { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};

}  // namespace winfw
