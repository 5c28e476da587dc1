// Where the open-file table and the file helpers tell the journal's
// write guard (write_guard.h) of files about to be made or deleted. Only the
// engine's own modules include this header.
#pragma once

#include <string>

namespace storage {

// Before a file is created or emptied (RewriteUntypedFile, after the table
// closed it): a saved version is set aside first.
void JournalBeforeCreate(const std::string& name);

// Instead of deleting a file (DeleteStorageFile, after its pages were
// dropped and it was closed): true when the journal set its saved version
// aside, which is the deletion; false when the caller deletes it.
bool JournalTakesDeletion(const std::string& name);

}  // namespace storage
