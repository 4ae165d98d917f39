#include "platform/MaskMatcher.h"

namespace {

// Decodes UTF-8 into code points; a byte that does not start a well-formed sequence stands for
// itself, so any text can be matched.
std::u32string Decode(std::string_view S) {
  std::u32string Out;
  Out.reserve(S.size());
  std::size_t I = 0;
  while (I < S.size()) {
    auto B = static_cast<unsigned char>(S[I]);
    int Len = B < 0x80 ? 1 : (B >> 5) == 0x6 ? 2 : (B >> 4) == 0xE ? 3 : (B >> 3) == 0x1E ? 4 : 0;
    char32_t C = B;
    if (Len > 1 && I + Len <= S.size()) {
      C = B & (0x7F >> Len);
      bool Ok = true;
      for (int K = 1; K < Len; ++K) {
        auto N = static_cast<unsigned char>(S[I + K]);
        if ((N & 0xC0) != 0x80) {
          Ok = false;
          break;
        }
        C = (C << 6) | (N & 0x3F);
      }
      if (Ok) {
        Out.push_back(C);
        I += Len;
        continue;
      }
      C = B;
    }
    Out.push_back(C);
    ++I;
  }
  return Out;
}

char32_t Fold(char32_t C) {
  return C >= U'a' && C <= U'z' ? C - U'a' + U'A' : C;
}

[[noreturn]] void Invalid(std::string_view Mask, std::size_t Position) {
  std::string Text =
      "'" + std::string(Mask) + "' is an invalid mask at (" + std::to_string(Position) + ")";
  throw EMaskException(Text);
}

}  // namespace

TMask::TToken TMask::Token(TToken::TKind Kind) {
  TToken T;
  T.Kind = Kind;
  return T;
}

TMask::TMask(std::string_view Mask) {
  const std::u32string M = Decode(Mask);
  std::size_t I = 0;
  while (I < M.size()) {
    char32_t C = M[I];
    if (C == U'*') {
      // Runs of stars mean the same as one.
      if (Tokens.empty() || Tokens.back().Kind != TToken::AnyRun)
        Tokens.push_back(Token(TToken::AnyRun));
      ++I;
    } else if (C == U'?') {
      Tokens.push_back(Token(TToken::AnyOne));
      ++I;
    } else if (C == U'[') {
      TToken T = Token(TToken::Set);
      ++I;
      if (I < M.size() && M[I] == U'!') {
        T.Negated = true;
        ++I;
      }
      // Positions reported count from 1.
      if (I >= M.size())
        Invalid(Mask, M.size() + 1);
      if (M[I] == U']' || M[I] == U'-')
        Invalid(Mask, I + 1);
      for (;;) {
        if (I >= M.size())
          Invalid(Mask, M.size() + 1);
        char32_t A = M[I];
        if (A == U']') {
          ++I;
          break;
        }
        // "a-z" is a range; a "-" before the closing "]" is itself.
        if (I + 2 < M.size() && M[I + 1] == U'-' && M[I + 2] != U']') {
          T.Ranges.push_back({Fold(A), Fold(M[I + 2])});
          I += 3;
        } else {
          T.Ranges.push_back({Fold(A), Fold(A)});
          ++I;
        }
      }
      Tokens.push_back(std::move(T));
    } else {
      TToken T = Token(TToken::Literal);
      T.Char = Fold(C);
      Tokens.push_back(std::move(T));
      ++I;
    }
  }
}

bool TMask::MatchesAt(const TToken& Token, char32_t C) const {
  switch (Token.Kind) {
    case TToken::Literal:
      return Fold(C) == Token.Char;
    case TToken::AnyOne:
      return true;
    case TToken::Set: {
      char32_t F = Fold(C);
      bool In = false;
      for (const auto& R : Token.Ranges)
        if (F >= R.Low && F <= R.High) {
          In = true;
          break;
        }
      return In != Token.Negated;
    }
    case TToken::AnyRun:
      break;
  }
  return false;
}

bool TMask::Matches(std::string_view Text) const {
  const std::u32string S = Decode(Text);
  // Greedy match with a return to the last star: each star only ever has to take one more
  // character, so this stays linear in practice and never recurses.
  std::size_t Ti = 0, Si = 0;
  std::size_t StarT = std::string::npos, StarS = 0;
  while (Si < S.size()) {
    if (Ti < Tokens.size() && Tokens[Ti].Kind == TToken::AnyRun) {
      StarT = Ti++;
      StarS = Si;
    } else if (Ti < Tokens.size() && MatchesAt(Tokens[Ti], S[Si])) {
      ++Ti;
      ++Si;
    } else if (StarT != std::string::npos) {
      Ti = StarT + 1;
      Si = ++StarS;
    } else {
      return false;
    }
  }
  while (Ti < Tokens.size() && Tokens[Ti].Kind == TToken::AnyRun)
    ++Ti;
  return Ti == Tokens.size();
}

bool MatchesMask(std::string_view Text, std::string_view Mask) {
  return TMask(Mask).Matches(Text);
}
