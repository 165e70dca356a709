#include "app/dialogue/prompt_answers.h"

namespace morvanel {

std::string waitForKey(Console& console) {
  for (;;) {
    std::string key = console.pollKey();
    if (!key.empty()) return key;
    console.waitForInput();
  }
}

void TypedAnswers::passBanner(Console& console) {
  waitForKey(console);
}

std::string TypedAnswers::takeDirectory(Console& console, std::string_view prompt) {
  return console.readLine(prompt);
}

// With no key wait to bring the terminal up to date, the banner is shown here before the prompt
// replaces it.
void GivenDirectory::passBanner(Console& console) {
  console.present();
}

std::string GivenDirectory::takeDirectory(Console& console, std::string_view prompt) {
  if (taken_) return typed_.takeDirectory(console, prompt);
  taken_ = true;
  return console.answerLine(prompt, directory_);
}

}  // namespace morvanel
