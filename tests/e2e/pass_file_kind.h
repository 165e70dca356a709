#pragma once

// The built program run with its answers and outputs redirected in a scratch directory, for the
// tests of the files it creates for the user; and the files the pass writes, each as the tests
// both share (user_files_test.cc) see it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {

// The program works in `work`, its data in work/paf; its streams are kept apart in `streams`.
class ScratchRuns : public ::testing::Test {
 protected:
  fs::path data() const { return work.path() / "paf"; }
  std::string notesPath() const { return (data() / "NOTES2.DAT").string(); }
  std::string repairAnswers() const { return "x" + data().string() + "\r"; }

  void writeDatabase(const PafDatabase& database) {
    fs::create_directories(data());
    database.writeTo(data());
  }
  RedirectedOutcome run(const std::vector<std::string>& arguments, const std::string& answers,
                        const RefusedSystemCall* refused = nullptr) {
    return runRedirected(work.path(), arguments, answers, streams.path(), refused);
  }
  bool exists(const fs::path& path) const {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
  }

  ScratchDirectory work;
  ScratchDirectory streams;
};

// One of the files the pass writes for the user (the broken-notes file, the list file): how it
// is asked for, how the program names it, and a database whose pass writes in it.
struct PassFileKind {
  std::string name;        // in the tests' names
  std::string option;      // "-s"
  std::string longOption;  // "--save-broken"
  std::string fileName;    // in the program's working directory
  std::string words;       // "broken-notes file"
  // The options of the files the program creates before it, when they are asked for too.
  std::vector<std::string> madeBefore;
  PafDatabase (*database)();
  std::string named;  // what the standard error names on it, in every run that walks it all
  // What the repair's pass writes in the file as it walks the database: all the file holds
  // after a fatal end past the last chain.
  std::string (*held)(const std::string& notesPath);
};

// A failure names the kind, not its bytes.
inline void PrintTo(const PassFileKind& kind, std::ostream* out) {
  *out << kind.name;
}

// Each kind, where the tests of that file alone are.
PassFileKind brokenNotesFileKind();  // save_broken_test.cc
PassFileKind listFileKind();         // list_file_test.cc

}  // namespace morvanel::e2e
