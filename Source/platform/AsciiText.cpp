#include "platform/AsciiText.h"

namespace {

unsigned char UpperByte(unsigned char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 'a' + 'A') : C;
}

}  // namespace

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CompareText(A, B) == 0;
}

int CompareText(std::string_view A, std::string_view B) {
  const std::size_t N = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t I = 0; I < N; ++I) {
    const unsigned char X = UpperByte(static_cast<unsigned char>(A[I]));
    const unsigned char Y = UpperByte(static_cast<unsigned char>(B[I]));
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  if (A.size() == B.size())
    return 0;
  return A.size() < B.size() ? -1 : 1;
}

std::string UpperCaseAscii(std::string_view S) {
  std::string Result(S);
  for (char& C : Result)
    C = static_cast<char>(UpperByte(static_cast<unsigned char>(C)));
  return Result;
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32)
    S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32)
    S.remove_suffix(1);
  return S;
}

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}
