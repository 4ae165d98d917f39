#include "system/MyModulesNet.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "kit/XvfbRig.h"

namespace {

// Restores an environment variable when the test leaves.
class TEnvGuard {
 public:
  explicit TEnvGuard(const char* Name) : Name(Name) {
    if (const char* V = std::getenv(Name))
      Old = V;
  }
  ~TEnvGuard() {
    if (Old)
      setenv(Name, Old->c_str(), 1);
    else
      unsetenv(Name);
  }

 private:
  const char* Name;
  std::optional<std::string> Old;
};

// A listening socket on a free loopback port.
class TListener {
 public:
  TListener() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    listen(Fd, 4);
    socklen_t Len = sizeof A;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
    Port = ntohs(A.sin_port);
  }
  ~TListener() { Close(); }
  void Close() {
    if (Fd >= 0)
      close(Fd);
    Fd = -1;
  }
  int Fd = -1;
  std::uint16_t Port = 0;
};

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

TEST(Addresses, CanonicalFormAndValidity) {
  struct TCase {
    const char* Text;
    const char* Canonical;  // null: invalid
  };
  const TCase Cases[] = {
      {"1.2.3.4", "1.2.3.4"},
      {"127.0.0.1", "127.0.0.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"0001.2.3.4", "1.2.3.4"},  // leading zeros are decimal, never octal
      {"010.0.0.1", "10.0.0.1"},
      {"$A.0.0.1", "10.0.0.1"},
      {"0x1.2.3.4", "1.2.3.4"},
      {" 1.2.3.4", "1.2.3.4"},
      {"+1.2.3.4", "1.2.3.4"},
      {"1.2.3", nullptr},
      {"1.2.3.256", nullptr},
      {"1..2.34", nullptr},
      {"a.b.c.d", nullptr},
      {"1.2.3.4 ", nullptr},
      {"1.2.3.4.5", nullptr},
      {"-1.2.3.4", nullptr},
      {"1.2.3.4444444444", nullptr},  // over 15 characters
      {"", nullptr},
  };
  for (const auto& C : Cases) {
    auto Got = CanonicalIPv4(C.Text);
    if (C.Canonical) {
      EXPECT_EQ(Got, std::string(C.Canonical)) << C.Text;
      EXPECT_FALSE(IsIPAddressInvalid(C.Text)) << C.Text;
    } else {
      EXPECT_EQ(Got, std::nullopt) << C.Text;
      EXPECT_TRUE(IsIPAddressInvalid(C.Text)) << C.Text;
    }
  }
}

TEST(Addresses, LocalListStartsWithTheFixedEntriesAndKeepsTheResolversOrder) {
  std::string AskedFor;
  std::vector<std::string> List = {"stale"};
  GetLocalIPAddresses(List, [&](const std::string& Name) {
    AskedFor = Name;
    return std::vector<std::string>{"127.0.0.1", "10.1.2.3", "10.1.2.3"};
  });
  char Host[256] = {};
  gethostname(Host, sizeof Host - 1);
  EXPECT_EQ(AskedFor, Host);
  EXPECT_EQ(List, (std::vector<std::string>{"0.0.0.0", "127.0.0.1", "127.0.0.1", "10.1.2.3",
                                            "10.1.2.3"}));

  GetLocalIPAddresses(List, [](const std::string&) { return std::vector<std::string>{}; });
  EXPECT_EQ(List, (std::vector<std::string>{"0.0.0.0", "127.0.0.1"}));

  // The real resolver gives each address once, not once per socket type.
  auto Local = ResolveHostAddresses("localhost");
  EXPECT_EQ(std::count(Local.begin(), Local.end(), "127.0.0.1"), 1);
  EXPECT_TRUE(ResolveHostAddresses("").empty());
}

TEST(PortTest, TrueOnlyWhileSomethingListens) {
  TListener Listener;
  EXPECT_TRUE(IsTcpPortInUse("127.0.0.1", Listener.Port));
  EXPECT_TRUE(IsTcpPortInUse("0127.0.0.01", Listener.Port));  // the address the check accepted
  EXPECT_TRUE(IsTcpPortInUse("localhost", Listener.Port));
  Listener.Close();
  EXPECT_FALSE(IsTcpPortInUse("127.0.0.1", Listener.Port));
  EXPECT_FALSE(IsTcpPortInUse("", 80));
  EXPECT_FALSE(IsTcpPortInUse("no-such-host.invalid", 80));
}

TEST(Md5Text, KnownDigestsInUpperCase) {
  struct TCase {
    std::string Text;
    const char* Digest;
  };
  const TCase Cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {"\xC3\xA9", "66DDCD97CFDEABB2F6FB8A999B4BC76F"},
      {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MD5Hex(C.Text), C.Digest) << C.Text;
}

TEST(Md5Text, ConstantTimeEqualsIsPlainEquality) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals(MD5Hex("pw"), MD5Hex("pw")));
  EXPECT_FALSE(ConstantTimeEquals(MD5Hex("pw"), MD5Hex("pW")));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
}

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
  TEnvGuard Display("DISPLAY");
  unsetenv("DISPLAY");
  std::string Stream;
  EXPECT_FALSE(CaptureDesktopToJpeg(Stream));
  EXPECT_TRUE(Stream.empty());
  setenv("DISPLAY", ":987", 1);  // nobody there
  EXPECT_FALSE(CaptureDesktopToJpeg(Stream));
  EXPECT_TRUE(Stream.empty());
}

TEST(ScreenCapture, ScreenshotShowsTheScreensColourAtItsSize) {
  TXvfbRig Rig(TXvfbRig::TOptions{640, 480, false});
  TEnvGuard Session("XDG_SESSION_TYPE");
  unsetenv("XDG_SESSION_TYPE");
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
