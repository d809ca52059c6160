// File names made from the clock: day of the month, hour, minute, second
// (two digits each), a two-character mark and the hundredths of the second
// (two digits), 12 characters in all ("05090703.P04").
//
// StampNameP and the client's TimeStampName (mark ".P") name PCL and
// PostScript bodies and generated covers; ServerStampName (mark ".T") names
// job list files, CAS control files and the device's status files. Two names
// made within one hundredth are equal, so where a name must not be shared
// the Create... forms make the file exclusively, moving on by one hundredth
// until a name is free.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"

namespace server {

// The one routine behind the three names: mark is ".P" or ".T".
std::string StampName(const dos::DateTime& moment, std::string_view mark);

std::string StampNameP();
std::string ServerStampName();
std::string TimeStampName();

// Creates directory + a fresh name exclusively (dos::CreateStamped); name
// receives the 12-character name, full_path the DOS path, handle the open
// file (read/write). Answers the DOS result.
uint16_t CreateStampNameP(std::string_view directory, dos::Handle& handle, std::string& name,
                          std::string& full_path);
uint16_t CreateServerStampName(std::string_view directory, dos::Handle& handle, std::string& name,
                               std::string& full_path);
uint16_t CreateTimeStampName(std::string_view directory, dos::Handle& handle, std::string& name,
                             std::string& full_path);

}  // namespace server
