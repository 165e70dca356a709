#pragma once

#include <getopt.h>

#include <string>

namespace morvanel {

// Added to an option's letter, the value getopt_long gives for the option's long form, so that
// an error tells which form was given. The long-only options have letters of their own.
constexpr int kLongForm = 0x100;

// What getopt_long would have printed after "morvanel: " for the error it has just returned
// ('?' or ':' with optopt and optind as it left them), without the line feed.
std::string getoptError(int code, char* const* argv, const option* longOptions);

// The long name of the option with this letter.
std::string longNameOf(char letter, const option* longOptions);

}  // namespace morvanel
