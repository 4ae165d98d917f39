#pragma once

#include <unistd.h>

// The one owner of a file descriptor: it is closed when its owner goes, and it changes hands only
// by a move, so no path can close it twice or forget it.
class TUniqueFd {
 public:
  TUniqueFd() = default;
  explicit TUniqueFd(int AFd) noexcept : Fd(AFd) {}
  ~TUniqueFd() { Reset(); }
  TUniqueFd(TUniqueFd&& Other) noexcept : Fd(Other.Release()) {}
  TUniqueFd& operator=(TUniqueFd&& Other) noexcept {
    if (this != &Other)
      Reset(Other.Release());
    return *this;
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const noexcept { return Fd; }
  explicit operator bool() const noexcept { return Fd >= 0; }
  // Hands the descriptor over; this owner then holds none.
  int Release() noexcept {
    const int Old = Fd;
    Fd = -1;
    return Old;
  }
  // Closes the descriptor held, if any, and takes New.
  void Reset(int New = -1) noexcept {
    if (Fd >= 0)
      ::close(Fd);
    Fd = New;
  }
  // Closes now and gives close's result, with errno set on failure: for a writer that must know
  // its data reached the file. 0 when nothing was held.
  int Close() noexcept {
    const int Old = Release();
    return Old < 0 ? 0 : ::close(Old);
  }

 private:
  int Fd = -1;
};
