#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace morvanel {

class HostFiles;
struct OpenFile;

// A string variable of the program that can be bound, as a field, to a slice of a record
// buffer. While bound, reading it yields the buffer's bytes as they stand; an ordinary
// assignment ends the binding and gives it its own copy.
class StringVariable {
 public:
  StringVariable() = default;
  StringVariable(const StringVariable&) = delete;
  StringVariable& operator=(const StringVariable&) = delete;
  ~StringVariable();

  StringVariable& operator=(std::string_view value);  // ends a binding
  std::string_view view() const;
  std::string value() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool isBound() const { return owner_ != nullptr; }

 private:
  friend class RecordFiles;
  void unbind();

  std::string own_;
  OpenFile* owner_ = nullptr;  // the open file whose buffer holds this field
  std::size_t offset_ = 0;
  std::size_t width_ = 0;
};

// The program's only way to its files: files opened under file numbers 1 to 255, for reading
// or as files of fixed-length records read and written whole through one record buffer.
// Every failure is raised as Failure with its number; nothing returns an error.
class RecordFiles {
 public:
  explicit RecordFiles(HostFiles& host);
  ~RecordFiles();  // closes whatever is still open, silently
  RecordFiles(const RecordFiles&) = delete;
  RecordFiles& operator=(const RecordFiles&) = delete;

  void openForReading(std::string_view name, int fileNumber);
  // createWhenMissing false: a missing file raises 53 and nothing is created.
  void openRecordFile(std::string_view name, int fileNumber, int recordLength,
                      bool createWhenMissing = true);
  std::int32_t fileLength(int fileNumber);
  void bindFields(int fileNumber, std::initializer_list<std::pair<int, StringVariable*>> items);
  // Returns how many of the record's bytes came from the file (fewer than the record length
  // for a record partly or wholly past the end; the rest of the buffer is NUL).
  std::size_t getRecord(int fileNumber, std::int32_t recordNumber);
  void putRecord(int fileNumber, std::int32_t recordNumber);
  static void setFieldLeft(StringVariable& variable, std::string_view source);
  // An empty list closes every open file. A close that fails frees its number and raises.
  void closeFile(std::initializer_list<int> fileNumbers);
  void closeAll() { closeFile({}); }

  bool isOpen(int fileNumber) const;
};

}  // namespace morvanel
