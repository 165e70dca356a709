#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics/host_error_words.h"
#include "app/undo/undo_file_format.h"
#include "app/undo/undo_records.h"
#include "app/user_files/shown_bytes.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel::undo {

// The lines `morvanel -u` and `morvanel -u FILE -n` write, each ended by a line feed. The
// standard error's begin with "morvanel: " and the file they are about; the standard output's
// are the run's result and carry no prefix, so that a script reads them as they are.

// "notes record 17, RIN 3, RIN 9: would be put back: removed "stray\x00"", the bytes in double
// quotes (quotedBytes).
std::string listingLine(const HeldRecord& record, RecordState state, AppendCp437Text appendText);
// "put back 3 notes records in /home/ann/paf/NOTES2.DAT", or that there was nothing to.
std::string putBackLine(const std::string& notesPath, std::size_t count);

std::string undoFileUnreadLine(const std::string& undoFile, const HostRefusal& error);
// For a file parse() found a problem with.
std::string undoFileRefusalLine(const std::string& undoFile, const Parsed& parsed);
std::string notesUnopenedLine(const std::string& notesPath, const HostRefusal& error);
// Another program has the notes file open, or keeps it from this one: nothing is put back while
// it does, nor listed when it keeps it.
std::string notesOpenElsewhereLine(const std::string& notesPath, const std::string& undoFile,
                                   bool listOnly = false);
std::string notesLengthLine(const std::string& notesPath, std::uint64_t length,
                            std::uint64_t lengthWhenMade);
std::string notesUnreadLine(const std::string& notesPath, std::int32_t recordNumber,
                            const HostRefusal& error);
std::string changedSinceLine(const std::string& notesPath, const HeldRecord& record);
// The listing's own refusal: how many records were changed since.
std::string changedSinceCountLine(const std::string& notesPath, std::size_t count);
// A write or the flush that failed: which records may have been put back, and what to do.
std::string writeFailedLine(const std::string& notesPath, std::int32_t recordNumber,
                            const HostRefusal& error, const std::vector<std::int32_t>& mayBePutBack,
                            const std::string& undoFile);
std::string flushFailedLine(const std::string& notesPath, const HostRefusal& error,
                            const std::vector<std::int32_t>& mayBePutBack,
                            const std::string& undoFile);

}  // namespace morvanel::undo
