// Document tracking: the use counts of Docs\docs.dat. Each routine opens the
// file (creating it when missing), does its read-modify-write under the
// record manager's wait lock and closes it again. Page files go when the
// count reaches zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/records/event_record.h"

namespace records {

// Opens root + "Docs\" + "docs.dat" into the document file's position block,
// creating it when it does not exist ("DockTrack 1", "Document tracking 1",
// "Document tracking 3"); a file that exists is never created over.
bool OpenDocumentFile();

// One more use of the event's document: a new record (owner = the event's,
// use count 1, outcome 1) or the count raised by one ("DocTrack Insert").
// True when the use was counted.
bool DocTrackInsert(const EventForm& event);

// Sets the use count of an existing document record ("DocTrack Insert");
// true when it was written. A received fax whose filing was cut short
// knows its uses exactly once its routing is done again.
bool DocTrackSetUses(std::string_view name, int64_t uses);

// Writes the outcome word (kOutcomeFiled, kOutcomeError) on the event's
// document, or on its cover page when cover_used is 2 ("DocTrack Update").
// Does nothing for a mail job (mail_job 1).
void DocTrackUpdate(const EventForm& event, int16_t outcome);

// One use less of the document (at most 12 characters of name); at zero or
// below, its page files and its record go. True when the document was found
// and its count written.
bool DocTrackDeleteEqual(std::string_view name);

// The outcome word of the document's record (kOutcomeCounted until it is
// filed), read without a lock; false when docs.dat holds no such document.
bool DocTrackOutcome(std::string_view name, int16_t& outcome);

// Deletes root + "Docs\" + the page-k name (DocumentName) for k = 1, 2, ...
// until a delete fails; each page file is set to archive first, so that a
// read-only page goes too.
void DeletePageFiles(std::string_view name);

}  // namespace records
