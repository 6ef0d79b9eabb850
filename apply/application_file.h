#pragma once
// QZX.APP: the 41 CR LF lines that the applicant sends to the group's board.
#include "application_record.h"
#include "console.h"

inline constexpr const char* ApplicationFileName = "QZX.APP";

// The file as last written, its Status and Reason included.
extern TextFile ApplicationFile;

// Writes every line from the record. The file goes to a temporary name first and replaces
// QZX.APP only once complete and closed, so an old file is replaced whole or kept as it was.
// Returns false when it could not be written; the reason is then reported to the host.
bool WriteApplicationFile(const ApplicationRecord& a);
