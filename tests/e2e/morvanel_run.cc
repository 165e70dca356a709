#include "e2e/morvanel_run.h"

#include <cstdlib>
#include <sstream>

namespace morvanel::e2e {

std::string at(int column, std::string_view text) {
  return std::string(static_cast<size_t>(column - 1), ' ') + std::string(text);
}

std::string trimmed(std::string_view text) {
  std::string row(text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string promptRow(std::string_view typed) {
  return trimmed(std::string(kPrompt) + std::string(typed));
}

std::vector<std::string> programCommand() {
  std::vector<std::string> words;
  std::istringstream wrapper(programIsWrapped() ? std::getenv("MORVANEL_WRAPPER") : "");
  for (std::string word; wrapper >> word;)
    words.push_back(word);
  words.emplace_back(kProgram);
  return words;
}

bool programIsWrapped() {
  const char* wrapper = std::getenv("MORVANEL_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

namespace {

PtySession::Options inDirectory(const std::filesystem::path& directory, std::string typeAhead) {
  PtySession::Options options;
  options.workingDirectory = directory;
  options.typeAhead = std::move(typeAhead);
  const std::vector<std::string> command = programCommand();
  options.arguments.assign(command.begin() + 1, command.end());
  return options;
}

}  // namespace

MorvanelSession::MorvanelSession(const std::filesystem::path& directory, std::string typeAhead)
    : PtySession(programCommand().front(), inDirectory(directory, std::move(typeAhead))) {}

bool MorvanelSession::waitForBanner() {
  return waitForRow(13, std::string(kBannerLastRow));
}

bool MorvanelSession::waitForEmptyPrompt() {
  return waitUntil([](const VtermScreen& s) {
    return s.trimmedRow(1) == promptRow("") && s.cursor() == CursorPosition{1, 43} &&
           s.cursorVisible();
  });
}

bool MorvanelSession::reachPrompt() {
  if (!waitForBanner()) return false;
  send("k");
  return waitForEmptyPrompt();
}

bool MorvanelSession::typeAtPrompt(std::string_view typed, std::string_view shown) {
  send(typed);
  return waitForRow(1, promptRow(shown));
}

bool MorvanelSession::enterMissingDirectory(std::string_view directory) {
  send(std::string(directory) + "\r");
  return waitForNotFoundReport(directory);
}

bool MorvanelSession::enterDataDirectory(std::string_view directory) {
  send(std::string(directory) + "\r");
  return waitForAllDone();
}

bool MorvanelSession::waitForNotFoundReport(std::string_view directory) {
  const std::string report = std::string(kNotFound) + std::string(directory) + "\\";
  return waitUntil([&](const VtermScreen& s) {
    return s.trimmedRow(3) == report && s.trimmedRow(5) == trimmed(kRetryPrompt);
  });
}

bool MorvanelSession::waitForAllDone() {
  return waitForRow(8, at(32, "**** ALL DONE ****"));
}

std::optional<ExitStatus> MorvanelSession::pressKeysUntilExit() {
  // Keys typed during the closing pause are discarded, so a key is pressed again until one
  // ends the run; each waits long enough for the program to end, so that no key reaches the
  // terminal after the program has given it back (to be echoed there).
  const auto interval = std::chrono::milliseconds(programIsWrapped() ? 5000 : 500);
  const auto end = std::chrono::steady_clock::now() + kDeadline + 2 * interval;
  while (std::chrono::steady_clock::now() < end) {
    send("k");
    if (auto status = waitForExit(interval)) return status;
  }
  return std::nullopt;
}

}  // namespace morvanel::e2e
