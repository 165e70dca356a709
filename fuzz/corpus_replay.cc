// A fuzz target's entry point run on saved inputs, without libFuzzer, so that every seed of a
// corpus is a regression test in every build: each file named on the command line, or each
// file of a directory named there in name order, goes through the target once. A broken
// invariant aborts the run; the name of the input being replayed is printed before it runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsNamedBy(char** names, int count) {
  std::vector<fs::path> inputs;
  for (int i = 0; i < count; ++i) {
    const fs::path named = names[i];
    if (!fs::is_directory(named)) {
      inputs.push_back(named);
      continue;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(named)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  return inputs;
}

bool replay(const fs::path& input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::printf("replaying %s\n", input.c_str());
  std::fflush(stdout);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<fs::path> inputs = inputsNamedBy(argv + 1, argc - 1);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const fs::path& input : inputs) {
    if (!replay(input)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs replayed, every invariant held\n", inputs.size());
  return 0;
}
