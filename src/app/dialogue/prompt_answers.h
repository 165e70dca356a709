#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "runtime/console/console.h"

namespace morvanel {

// Waits for a key at a key wait: the next key string that is not empty. A used-up redirected
// input ends the run (the console's end).
std::string waitForKey(Console& console);

// Where the dialogue's answers come from, from the banner to the directory prompt; chosen once
// for the run. Whatever follows the prompt's answer is the dialogue's own, the same for both.
class PromptAnswers {
 public:
  virtual ~PromptAnswers() = default;
  // The banner stands on the screen (line 5): waits for the key that passes it, or only shows it.
  virtual void passBanner(Console& console) = 0;
  // The prompt, and the directory taken after it (line 10).
  virtual std::string takeDirectory(Console& console, std::string_view prompt) = 0;
};

// Every answer typed: a key passes the banner, the directory is typed at each prompt.
class TypedAnswers final : public PromptAnswers {
 public:
  void passBanner(Console& console) override;
  std::string takeDirectory(Console& console, std::string_view prompt) override;
};

// The directory given on the command line, in code page 437: the banner is shown and passed
// without a key, and the first prompt takes the directory as if it were typed and ended with
// Enter. A prompt after it (the retry's "R") is typed.
class GivenDirectory final : public PromptAnswers {
 public:
  explicit GivenDirectory(std::string directory) : directory_(std::move(directory)) {}

  void passBanner(Console& console) override;
  std::string takeDirectory(Console& console, std::string_view prompt) override;

 private:
  std::string directory_;
  bool taken_ = false;
  TypedAnswers typed_;
};

}  // namespace morvanel
