// DocumentRecord: the 566-byte record of Docs\docs.dat, the use count of a
// document's page files, and DocumentName, the naming of those page files.
//
// A document is counted once for each event and each folder entry that uses
// it; the program that brings the count to zero deletes the record and the
// page files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/records/create_spec.h"
#include "platform/fields/record_layout.h"

namespace records {

inline constexpr uint32_t kDocumentRecordLength = 566;

inline constexpr Field kDocName{"name", 0, 13, kText};
inline constexpr Field kDocNameAgain{"name_again", 13, 256, kText};
inline constexpr Field kDocOwner{"owner", 269, 21, kText};
inline constexpr Field kDocReserved290{"reserved_290", 290, 13, kBytes};
inline constexpr Field kDocUseCount{"use_count", 303, 2, kInt16};
inline constexpr Field kDocReserved305{"reserved_305", 305, 5, kBytes};
inline constexpr Field kDocOutcome{"outcome", 310, 2, kInt16};
inline constexpr Field kDocReserved312{"reserved_312", 312, 254, kBytes};

inline constexpr Field kDocumentRecordFields[] = {
    kDocName,        kDocNameAgain, kDocOwner,       kDocReserved290,
    kDocUseCount,    kDocReserved305, kDocOutcome,   kDocReserved312,
};

// Outcome words.
inline constexpr int16_t kOutcomeCounted = 1;  // counted first, not yet filed
inline constexpr int16_t kOutcomeFiled = 0;    // filed in the chosen folder
inline constexpr int16_t kOutcomeError = -1;   // filed in the error folder

// docs.dat: record 566, page 2048; key 0 name (position 1, length 13,
// zero-terminated), unique, not modifiable.
FileSpec DocumentFileSpec();

// The name of page k (1 to 999) of the document whose first page is
// first_page: its characters 1-5, k as three decimal digits, and its
// characters 9-12 (the dot and the extension). Empty when first_page is no
// plain 8.3 name of at least 8 characters, or k is out of range.
std::string DocumentName(std::string_view first_page, int page);

}  // namespace records
