// The bytes of a cover page file (*.vcp) that are the editor's own: the
// header of the "Contents" stream, the program part of each item's record
// and the bitmap file header of the "=isa" thumbnail stream.
#pragma once

#include <cstdint>

#include "platform/fields/record_layout.h"

namespace cover {

// CoverPageContents: the header; the items follow as archive objects.
inline constexpr uint16_t kCoverPageSignature = 0x5651;
inline constexpr records::Field kContentsSignature{"signature", 0, 2, records::kUInt16};
inline constexpr records::Field kContentsItemCount{"item_count", 2, 4, records::kUInt32};
inline constexpr records::Field kContentsHeader[] = {kContentsSignature, kContentsItemCount};
inline constexpr size_t kContentsHeaderSize = 6;

// CoverItemRecord, the program part after the client-item part.
inline constexpr uint16_t kCoverItemSignature = 0x5500;
inline constexpr records::Field kItemSignature{"item_signature", 0, 2, records::kUInt16};
inline constexpr records::Field kItemRectLeft{"item_rect.left", 2, 2, records::kInt16};
inline constexpr records::Field kItemRectTop{"item_rect.top", 4, 2, records::kInt16};
inline constexpr records::Field kItemRectRight{"item_rect.right", 6, 2, records::kInt16};
inline constexpr records::Field kItemRectBottom{"item_rect.bottom", 8, 2, records::kInt16};
inline constexpr records::Field kServerExtentCx{"server_extent.cx", 10, 2, records::kInt16};
inline constexpr records::Field kServerExtentCy{"server_extent.cy", 12, 2, records::kInt16};
inline constexpr records::Field kItemProgramPart[] = {kItemSignature, kItemRectLeft, kItemRectTop,
                                                      kItemRectRight, kItemRectBottom,
                                                      kServerExtentCx, kServerExtentCy};
inline constexpr size_t kItemProgramPartSize = 14;

// CoverThumbnail: a bitmap file header, then the packed DIB.
inline constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr records::Field kThumbType{"type", 0, 2, records::kUInt16};
inline constexpr records::Field kThumbFileSize{"file_size", 2, 4, records::kUInt32};
inline constexpr records::Field kThumbReserved{"reserved", 6, 4, records::kUInt32};
inline constexpr records::Field kThumbBitsOffset{"bits_offset", 10, 4, records::kUInt32};
inline constexpr records::Field kThumbFileHeader[] = {kThumbType, kThumbFileSize, kThumbReserved,
                                                      kThumbBitsOffset};
inline constexpr size_t kThumbFileHeaderSize = 14;
inline constexpr int kThumbnailDots = 96;

}  // namespace cover
