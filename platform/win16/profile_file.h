// Whole-file reads and replacements for the settings files (INI files and
// the registration database): a file is read in one piece, and written whole
// under a temporary name in its own folder and renamed over the old one, so
// a program killed while writing leaves the old file or the new one, never
// half of either. Writers of one folder take turns (a lock on the folder),
// so two programs' read-change-write steps never lose each other's changes.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace win16 {

// The host path of a settings file: a DOS path, or a bare name that lives in
// the Windows directory. Empty when the name does not resolve.
std::string SettingsHostPath(const std::string& name);

// The whole file, or nothing when it cannot be read (a missing file reads
// as empty).
std::optional<std::string> ReadWholeFile(const std::string& host_path);

// Reads the file, lets `change` make the new text from the old (answering
// false to leave the file alone) and writes it whole. False when the file
// could not be written; the old file is then untouched.
bool ChangeWholeFile(const std::string& host_path, const std::function<bool(std::string&)>& change);

}  // namespace win16
