#include "system/MyScreenCapture.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <xcb/xcb.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/TempEnv.h"
#include "kit/XvfbRig.h"

namespace {

struct TDecoded {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  std::vector<std::uint8_t> Rgb;
  bool Baseline = false;
  bool Jfif = false;
};

struct TDecodeError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

std::optional<TDecoded> Decode(const std::string& Jpeg) {
  auto Info = std::make_unique<jpeg_decompress_struct>();
  auto Err = std::make_unique<TDecodeError>();
  Info->err = jpeg_std_error(&Err->Mgr);
  Err->Mgr.error_exit = [](j_common_ptr C) {
    std::longjmp(reinterpret_cast<TDecodeError*>(C->err)->Jump, 1);
  };
  TDecoded D;
  if (setjmp(Err->Jump)) {
    jpeg_destroy_decompress(Info.get());
    return std::nullopt;
  }
  jpeg_create_decompress(Info.get());
  jpeg_mem_src(Info.get(), reinterpret_cast<const unsigned char*>(Jpeg.data()), Jpeg.size());
  jpeg_read_header(Info.get(), TRUE);
  D.Jfif = Info->saw_JFIF_marker;
  D.Components = Info->num_components;
  Info->out_color_space = JCS_RGB;
  jpeg_start_decompress(Info.get());
  D.Baseline = !Info->progressive_mode && Info->data_precision == 8 && !Info->arith_code;
  D.Width = static_cast<int>(Info->output_width);
  D.Height = static_cast<int>(Info->output_height);
  D.Rgb.resize(static_cast<std::size_t>(D.Width) * D.Height * 3);
  while (Info->output_scanline < Info->output_height) {
    JSAMPROW Row = D.Rgb.data() + static_cast<std::size_t>(Info->output_scanline) * D.Width * 3;
    jpeg_read_scanlines(Info.get(), &Row, 1);
  }
  jpeg_finish_decompress(Info.get());
  jpeg_destroy_decompress(Info.get());
  return D;
}

bool Near(int A, int B) {
  return std::abs(A - B) <= 8;
}

// Paints the root window of the current display with one colour; stays open so it stays.
class TRootPainter {
 public:
  explicit TRootPainter(std::uint32_t Rgb) {
    C = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    xcb_change_window_attributes(C, S->root, XCB_CW_BACK_PIXEL, &Rgb);
    xcb_clear_area(C, 0, S->root, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));  // a round trip
  }
  ~TRootPainter() { xcb_disconnect(C); }
  xcb_connection_t* C;
};

}  // namespace

TEST(ScreenCapture, JpegOfBitmapKeepsColoursAndSize) {
  TBitmap Bitmap;
  Bitmap.Width = 33;
  Bitmap.Height = 17;
  Bitmap.Stride = 33 * 4 + 12;  // rows with padding
  Bitmap.Pixels.assign(Bitmap.Stride * 17, 0);
  for (int Y = 0; Y < 17; ++Y)
    for (int X = 0; X < 33; ++X) {
      std::uint8_t* P = Bitmap.Pixels.data() + Bitmap.Stride * Y + X * 4;
      P[0] = 0xFF;  // pure blue in blue, green, red order
    }
  std::string Stream = "kept";
  ASSERT_TRUE(BitmapToJpeg(Bitmap, Stream));
  ASSERT_EQ(Stream.substr(0, 4), "kept");
  auto D = Decode(Stream.substr(4));
  ASSERT_TRUE(D);
  EXPECT_EQ(D->Width, 33);
  EXPECT_EQ(D->Height, 17);
  EXPECT_EQ(D->Components, 3);
  EXPECT_TRUE(D->Baseline);
  EXPECT_TRUE(D->Jfif);
  EXPECT_TRUE(Near(D->Rgb[0], 0) && Near(D->Rgb[1], 0) && Near(D->Rgb[2], 255))
      << int(D->Rgb[0]) << "," << int(D->Rgb[1]) << "," << int(D->Rgb[2]);

  const std::size_t Before = Stream.size();
  TBitmap Empty;
  EXPECT_FALSE(BitmapToJpeg(Empty, Stream));
  TBitmap Short = Bitmap;
  Short.Pixels.resize(10);
  EXPECT_FALSE(BitmapToJpeg(Short, Stream));
  // A size libjpeg refuses reaches its error exit and comes back as false.
  TBitmap Huge;
  Huge.Width = 70000;
  Huge.Height = 1;
  Huge.Stride = 70000 * 4;
  Huge.Pixels.assign(Huge.Stride, 0);
  EXPECT_FALSE(BitmapToJpeg(Huge, Stream));
  EXPECT_EQ(Stream.size(), Before);  // nothing appended by the failures
}

TEST(ScreenCapture, WithoutADisplayCaptureFailsAndWritesNothing) {
  TEnvScope Display("DISPLAY", std::nullopt);
  std::string Stream;
  EXPECT_FALSE(CaptureDesktopToJpeg(Stream));
  EXPECT_TRUE(Stream.empty());
  setenv("DISPLAY", ":987", 1);  // nobody there
  EXPECT_FALSE(CaptureDesktopToJpeg(Stream));
  EXPECT_TRUE(Stream.empty());
}

TEST(ScreenCapture, ScreenshotShowsTheScreensColourAtItsSize) {
  TXvfbRig Rig(TXvfbRig::TOptions{640, 480, false});
  TEnvScope Session("XDG_SESSION_TYPE", std::nullopt);
  TRootPainter Red(0xFF0000);

  TBitmap Bitmap;
  ASSERT_TRUE(CaptureDesktop(Bitmap));
  EXPECT_EQ(Bitmap.Width, 640);
  EXPECT_EQ(Bitmap.Height, 480);
  EXPECT_EQ(Bitmap.Pixels[0], 0);     // blue
  EXPECT_EQ(Bitmap.Pixels[2], 0xFF);  // red

  std::string Stream;
  ASSERT_TRUE(CaptureDesktopToJpeg(Stream));
  auto D = Decode(Stream);
  ASSERT_TRUE(D);
  EXPECT_EQ(D->Width, 640);
  EXPECT_EQ(D->Height, 480);
  for (std::size_t At : {std::size_t(0), D->Rgb.size() / 2 / 3 * 3, D->Rgb.size() - 3})
    EXPECT_TRUE(Near(D->Rgb[At], 255) && Near(D->Rgb[At + 1], 0) && Near(D->Rgb[At + 2], 0))
        << "red stays red, not blue, at " << At;

  // Several web threads may capture at once.
  std::vector<std::thread> Threads;
  std::vector<int> Ok(4, 0);
  for (int I = 0; I < 4; ++I)
    Threads.emplace_back([&Ok, I] {
      std::string S;
      Ok[I] = CaptureDesktopToJpeg(S) && Decode(S).has_value();
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Ok, std::vector<int>(4, 1));

  setenv("XDG_SESSION_TYPE", "wayland", 1);
  EXPECT_FALSE(CaptureDesktop(Bitmap));
}
