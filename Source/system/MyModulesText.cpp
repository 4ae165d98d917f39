#include "system/MyModulesText.h"

namespace {

unsigned char UpperByte(unsigned char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 'a' + 'A') : C;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ReadWholeNumber(std::string_view S) {
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) {
    Negative = S[I] == '-';
    ++I;
  }
  if (I >= S.size())
    return std::nullopt;

  bool Hex = false;
  if (S[I] == '$' || S[I] == 'x' || S[I] == 'X') {
    Hex = true;
    ++I;
  } else if (S[I] == '0' && I + 1 < S.size() && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I >= S.size())
    return std::nullopt;

  // Accumulate in 64 bits and stop as soon as the value leaves the 32-bit range, so leading
  // zeros cost nothing and no digit count can overflow.
  std::uint64_t Value = 0;
  const std::uint64_t Limit = Hex ? 0xFFFFFFFFull : (Negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; I < S.size(); ++I) {
    int Digit = Hex ? HexDigit(S[I]) : ((S[I] >= '0' && S[I] <= '9') ? S[I] - '0' : -1);
    if (Digit < 0)
      return std::nullopt;
    Value = Value * (Hex ? 16 : 10) + static_cast<std::uint64_t>(Digit);
    if (Value > Limit)
      return std::nullopt;
  }

  // Unsigned arithmetic wraps by definition: hex 80000000..FFFFFFFF reads negative and a sign
  // before a hex value negates it modulo 2^32.
  std::uint32_t Bits = static_cast<std::uint32_t>(Value);
  if (Negative)
    Bits = 0u - Bits;
  return static_cast<std::int32_t>(Bits);
}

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

std::string TrimText(std::string_view S) {
  std::size_t First = 0;
  std::size_t Last = S.size();
  while (First < Last && static_cast<unsigned char>(S[First]) <= 32)
    ++First;
  while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 32)
    --Last;
  return std::string(S.substr(First, Last - First));
}
