// The thumbnail of a cover page file as the open dialog's preview reads it:
// the "=isa" stream's bitmap file header, bitmap header, colours and bits.
#pragma once

#include <string>

#include "platform/win16/types.h"

namespace cover {

// A packed one-bit DIB (header, colours, bits) in movable global memory, or 0 with
// the message the preview shows (empty: a file that is no compound file,
// which the preview passes over silently). Every size and offset the
// stream gives is checked against the stream's length.
win16::HGLOBAL LoadCoverThumbnail(const char* dos_path, std::string* message);

}  // namespace cover
