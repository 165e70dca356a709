/*
 * Three flags record how far the pass got, and settle() reads them to discard the file, leave it
 * or flush it.
 */
#include "app/user_files/pass_text_file.h"

#include "runtime/failuretrap/failure.h"

namespace morvanel {

void PassTextFile::begin(std::string_view firstBytes) {
  // Set before the write: if the first bytes are refused, settle() leaves the file instead of
  // discarding it.
  begun_ = true;
  write(firstBytes);
}

void PassTextFile::write(std::string_view bytes) {
  try {
    file_->append(bytes);
  } catch (const Failure&) {
    failed_ = true;
    throw;
  }
}

void PassTextFile::complete() {
  flushAll();
  complete_ = true;
}

std::optional<std::string> PassTextFile::settle(std::string_view notAllIn) {
  if (!begun_) return file_->discard();
  if (complete_ || failed_) return std::nullopt;
  try {
    flushAll();
  } catch (const Failure&) {
    return "morvanel: " + file_->takeFailure().value_or(hostName()) + "; " + std::string(notAllIn);
  }
  return std::nullopt;
}

void PassTextFile::flushAll() {
  try {
    // The buffer goes first, since flush() cannot reach it.
    file_->writeOut();
    file_->flush();
    file_->flushDirectory();
  } catch (const Failure&) {
    failed_ = true;
    throw;
  }
}

}  // namespace morvanel
