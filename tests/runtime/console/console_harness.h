#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "support/fake_terminal.h"

namespace morvanel::testing {

// A console on the in-memory terminal, its input and output each the console or redirected.
struct ConsoleHarness {
  explicit ConsoleHarness(bool inputIsConsole = true, bool outputIsConsole = true)
      : terminal(inputIsConsole, outputIsConsole), console(terminal) {
    terminal.waitLimit = 100;
  }

  // A row of the console's own screen model, without trailing blanks.
  std::string modelRow(int row) const {
    std::string text;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      text += char(console.screen().at(row, column));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  FakeTerminal terminal;
  Console console;
};

// Key strings from texts and extended keys: an extended key string stays one key, any other
// string gives one key per byte.
inline std::vector<std::string> keys(std::initializer_list<std::string> parts) {
  std::vector<std::string> list;
  for (const std::string& part : parts) {
    if (isExtendedKey(part)) {
      list.push_back(part);
    } else {
      for (char c : part)
        list.push_back(std::string(1, c));
    }
  }
  return list;
}

inline void typeAll(FakeTerminal& terminal, const std::vector<std::string>& list) {
  for (const std::string& key : list)
    terminal.typeKeys({key});
}

inline const std::string kEnter = "\r";
inline const std::string kHomeKey = extendedKeyString(keycode::kHome);
inline const std::string kEndKey = extendedKeyString(keycode::kEnd);
inline const std::string kLeftKey = extendedKeyString(keycode::kLeft);
inline const std::string kRightKey = extendedKeyString(keycode::kRight);
inline const std::string kUpKey = extendedKeyString(keycode::kUp);
inline const std::string kInsKey = extendedKeyString(keycode::kInsert);
inline const std::string kDelKey = extendedKeyString(keycode::kDelete);
inline const std::string kCtrlLeftKey = extendedKeyString(keycode::kCtrlLeft);
inline const std::string kCtrlRightKey = extendedKeyString(keycode::kCtrlRight);
inline const std::string kCtrlEndKey = extendedKeyString(keycode::kCtrlEnd);
inline const std::string kCtrlBreakKey = extendedKeyString(keycode::kCtrlBreak);
inline const std::string kF1Key = extendedKeyString(keycode::kF1);

}  // namespace morvanel::testing
