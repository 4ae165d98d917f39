#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Screen capture to JPEG for the web interface. None of these raises: failures come back
// through the result. Every routine is safe on any thread.

// A captured screen: rows from top to bottom, four bytes per pixel as blue, green, red, unused.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::size_t Stride = 0;
  std::vector<std::uint8_t> Pixels;
};

// The primary screen of the X display, at its own place and size, copied into Bitmap over a
// connection of the call's own. False without a display or when a step fails.
bool CaptureDesktop(TBitmap& Bitmap);
// The pixels compressed as a baseline JFIF image at quality 50, appended to Stream; Stream is
// untouched on failure.
bool BitmapToJpeg(const TBitmap& Bitmap, std::string& Stream);
// CaptureDesktop then BitmapToJpeg.
bool CaptureDesktopToJpeg(std::string& Stream);
