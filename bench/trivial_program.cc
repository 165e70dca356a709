// The yardstick for the program's start-up: a C++ program that does nothing but start and end,
// linked against the same standard library.
#include <string>

int main(int argc, char** argv) {
  const std::string name = argc > 0 ? argv[0] : "";
  return name.empty() ? 1 : 0;
}
