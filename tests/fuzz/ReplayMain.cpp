// Without libFuzzer (the GCC build), each fuzz target replays the inputs it is given, so the
// targets keep compiling and their seeds keep passing in the ordinary test run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int Argc, char** Argv) {
  LLVMFuzzerTestOneInput(nullptr, 0);
  for (int I = 1; I < Argc; ++I) {
    std::ifstream In(Argv[I], std::ios::binary);
    if (!In) {
      std::fprintf(stderr, "cannot read %s\n", Argv[I]);
      return 1;
    }
    const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
  }
  return 0;
}
