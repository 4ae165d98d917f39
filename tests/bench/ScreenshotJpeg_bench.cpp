#include <benchmark/benchmark.h>

#include "system/MyScreenCapture.h"

// What a "/screenshot" request costs after the capture: compressing one full-HD screen.
static void BM_ScreenshotJpeg(benchmark::State& State) {
  TBitmap Bitmap;
  Bitmap.Width = 1920;
  Bitmap.Height = 1080;
  Bitmap.Stride = 1920 * 4;
  Bitmap.Pixels.resize(Bitmap.Stride * 1080);
  // A screen of gradients and edges rather than one flat colour.
  for (int Y = 0; Y < 1080; ++Y)
    for (int X = 0; X < 1920; ++X) {
      std::uint8_t* P = Bitmap.Pixels.data() + Bitmap.Stride * Y + X * 4;
      P[0] = static_cast<std::uint8_t>(X);
      P[1] = static_cast<std::uint8_t>(Y);
      P[2] = static_cast<std::uint8_t>(((X / 64) ^ (Y / 64)) & 1 ? 255 : 0);
    }
  for (auto _ : State) {
    std::string Stream;
    benchmark::DoNotOptimize(BitmapToJpeg(Bitmap, Stream));
    State.counters["bytes"] = static_cast<double>(Stream.size());
  }
}
BENCHMARK(BM_ScreenshotJpeg)->Unit(benchmark::kMillisecond);
