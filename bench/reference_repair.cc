// The repair at its floor, for the benchmark to hold the program against: the same walk and the
// same file contract (one pread per record read, one pwrite per record repaired, nothing held
// beyond one record per file), with no screen at all.
//
// Usage: morvanel_reference_repair DIRECTORY
// Exit code 0 when done; 1 on any failure, with a message on the standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kIndividualLength = 92;
constexpr int kNotesLength = 256;
constexpr int kTextLength = 254;
constexpr int kTerminatorLength = 3;

int fail(const char* what) {
  std::fprintf(stderr, "morvanel_reference_repair: %s: %s\n", what, std::strerror(errno));
  return 1;
}

std::int16_t signed16(unsigned char low, unsigned char high) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
}

std::string_view textOf(const unsigned char* record) {
  return std::string_view(reinterpret_cast<const char*>(record) + 2, kTextLength);
}

// The position (from 0) of the first run of three NUL bytes in the text, or -1.
int terminatorAt(std::string_view text) {
  const std::size_t position = text.find(std::string_view("\0\0\0", kTerminatorLength));
  return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

int leadingNuls(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\0');
  return static_cast<int>(first == std::string_view::npos ? text.size() : first);
}

int trailingNuls(std::string_view text) {
  const std::size_t last = text.find_last_not_of('\0');
  return static_cast<int>(last == std::string_view::npos ? text.size() : text.size() - last - 1);
}

class Repair {
 public:
  explicit Repair(int notes) : notes_(notes) {}

  // Walks one chain from `index` and writes back the record that ends the note. The walk ends
  // unwritten at a record past the end of the file, at a record already read in this walk,
  // and after a record without terminator whose next link is 0. A terminator split across two
  // records (the first text ends in one or two NUL bytes, the next begins with the rest) ends
  // the note at the start of the later record.
  bool walk(std::int16_t index) {
    bool ok = true;
    int previousTrailing = 0;
    for (;;) {
      if (index < 0) {
        errno = ERANGE;
        ok = false;
        break;
      }
      const off_t offset = static_cast<off_t>(index) * kNotesLength;
      const ssize_t got = ::pread(notes_, record_, kNotesLength, offset);
      if (got < 0) ok = false;
      if (got < kNotesLength || visited_.test(index)) break;
      visited_.set(index);
      visitedList_[visitedCount_++] = index;
      const std::string_view text = textOf(record_);
      int clearFrom = -1;
      if (previousTrailing > 0 && leadingNuls(text) >= kTerminatorLength - previousTrailing) {
        clearFrom = 0;
      } else {
        clearFrom = terminatorAt(text);
      }
      if (clearFrom >= 0) {
        std::memset(record_ + 2 + clearFrom, 0, kTextLength - clearFrom);
        ok = ::pwrite(notes_, record_, kNotesLength, offset) == kNotesLength;
        break;
      }
      index = signed16(record_[0], record_[1]);
      if (index == 0) break;
      previousTrailing = std::min(trailingNuls(text), 2);
    }
    for (int i = 0; i < visitedCount_; ++i)
      visited_.reset(visitedList_[i]);
    visitedCount_ = 0;
    return ok;
  }

 private:
  int notes_;
  unsigned char record_[kNotesLength];
  std::bitset<32768> visited_;
  std::int16_t visitedList_[32768];
  int visitedCount_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvanel_reference_repair DIRECTORY\n");
    return 2;
  }
  const std::string directory = std::string(argv[1]) + "/";
  const int notes = ::open((directory + "NOTES2.DAT").c_str(), O_RDWR | O_CLOEXEC);
  if (notes < 0) return fail("NOTES2.DAT");
  const int individuals = ::open((directory + "INDIV2.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  if (individuals < 0) return fail("INDIV2.DAT");
  struct stat status;
  if (::fstat(individuals, &status) != 0) return fail("INDIV2.DAT");

  static Repair repair(notes);
  const std::int64_t count = status.st_size / kIndividualLength;
  unsigned char record[kIndividualLength];
  for (std::int64_t number = 2; number <= count; ++number) {
    const off_t offset = static_cast<off_t>(number - 1) * kIndividualLength;
    if (::pread(individuals, record, kIndividualLength, offset) != kIndividualLength) {
      return fail("INDIV2.DAT");
    }
    const std::int16_t pointer = signed16(record[90], record[91]);
    if (pointer != 0 && !repair.walk(pointer)) return fail("NOTES2.DAT");
  }
  if (::close(individuals) != 0 || ::close(notes) != 0) return fail("close");
  return 0;
}
