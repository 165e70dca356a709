/*
 * Rebuilds getopt_long's own error wording from the state it leaves behind. getoptError picks one
 * of three cases from optopt: a long name not taken, a known long option misused, or a short
 * option.
 */
#include "app/command_line/option_errors.h"

#include <string_view>

namespace morvanel {
namespace {

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// A long option getopt_long did not take: one that several names start with is ambiguous,
// the others are unknown. The names are listed in the table's order, as glibc lists them.
std::string unknownLongOption(std::string_view given, const option* longOptions) {
  // For "--un=x" the '=' is at 4, so two characters are kept: "un". Without '=' the count wraps to
  // a huge number and substr stops at the end of the text.
  const std::string_view name = given.substr(2, given.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const option* known = longOptions; known->name != nullptr; ++known) {
    if (std::string_view(known->name).substr(0, name.size()) != name) continue;
    possibilities += " " + quoted("--" + std::string(known->name));
    ++matches;
  }
  // A single match cannot be ambiguous, so one or none gives the unknown wording; "--un" matches
  // both --undo-file and --undo.
  if (matches < 2) return "unrecognized option " + quoted(given);
  return "option " + quoted(given) + " is ambiguous; possibilities:" + possibilities;
}

std::string longOptionError(int code, const std::string& name) {
  if (code == ':') return "option " + quoted("--" + name) + " requires an argument";
  return "option " + quoted("--" + name) + " doesn't allow an argument";
}

std::string shortOptionError(int code, char letter) {
  if (code == ':') return "option requires an argument -- " + quoted(std::string(1, letter));
  return "invalid option -- " + quoted(std::string(1, letter));
}

}  // namespace

std::string longNameOf(char letter, const option* longOptions) {
  for (const option* known = longOptions; known->name != nullptr; ++known) {
    if (known->val == (kLongForm | letter)) return known->name;
  }
  return {};
}

std::string getoptError(int code, char* const* argv, const option* longOptions) {
  // glibc sets optopt to 0 for a long name it cannot resolve and has already stepped past it,
  // hence optind - 1. This test must precede the letter tests, since 0 is no option's letter.
  if (optopt == 0) return unknownLongOption(argv[optind - 1], longOptions);
  const char letter = static_cast<char>(optopt & ~kLongForm);
  if ((optopt & kLongForm) != 0) return longOptionError(code, longNameOf(letter, longOptions));
  return shortOptionError(code, letter);
}

}  // namespace morvanel
