#include "system/MyScreenCapture.h"

#include <jpeglib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/SessionType.h"
#include "platform/X11Connection.h"

namespace {

struct TFree {
  void operator()(void* P) const { std::free(P); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// The rectangle of the RandR primary output, else of the first lit CRTC.
std::optional<TRect> PrimaryOutputRect(xcb_connection_t* C, xcb_window_t Root) {
  const xcb_query_extension_reply_t* Ext = xcb_get_extension_data(C, &xcb_randr_id);
  if (!Ext || !Ext->present)
    return std::nullopt;
  TReply<xcb_randr_query_version_reply_t> Version(
      xcb_randr_query_version_reply(C, xcb_randr_query_version(C, 1, 3), nullptr));
  if (!Version || (Version->major_version == 1 && Version->minor_version < 3))
    return std::nullopt;
  TReply<xcb_randr_get_screen_resources_current_reply_t> Resources(
      xcb_randr_get_screen_resources_current_reply(
          C, xcb_randr_get_screen_resources_current(C, Root), nullptr));
  if (!Resources)
    return std::nullopt;
  const xcb_timestamp_t Stamp = Resources->config_timestamp;

  auto CrtcRect = [&](xcb_randr_crtc_t Crtc) -> std::optional<TRect> {
    if (Crtc == XCB_NONE)
      return std::nullopt;
    TReply<xcb_randr_get_crtc_info_reply_t> Info(
        xcb_randr_get_crtc_info_reply(C, xcb_randr_get_crtc_info(C, Crtc, Stamp), nullptr));
    if (!Info || Info->mode == XCB_NONE || Info->width == 0 || Info->height == 0)
      return std::nullopt;
    return TRect{Info->x, Info->y, Info->width, Info->height};
  };

  TReply<xcb_randr_get_output_primary_reply_t> Primary(
      xcb_randr_get_output_primary_reply(C, xcb_randr_get_output_primary(C, Root), nullptr));
  if (Primary && Primary->output != XCB_NONE) {
    TReply<xcb_randr_get_output_info_reply_t> Output(xcb_randr_get_output_info_reply(
        C, xcb_randr_get_output_info(C, Primary->output, Stamp), nullptr));
    if (Output)
      if (auto R = CrtcRect(Output->crtc))
        return R;
  }
  const xcb_randr_crtc_t* Crtcs = xcb_randr_get_screen_resources_current_crtcs(Resources.get());
  int Count = xcb_randr_get_screen_resources_current_crtcs_length(Resources.get());
  for (int I = 0; I < Count; ++I)
    if (auto R = CrtcRect(Crtcs[I]))
      return R;
  return std::nullopt;
}

const xcb_visualtype_t* FindVisual(const xcb_screen_t* Screen, xcb_visualid_t Id) {
  for (auto D = xcb_screen_allowed_depths_iterator(Screen); D.rem; xcb_depth_next(&D))
    for (auto V = xcb_depth_visuals_iterator(D.data); V.rem; xcb_visualtype_next(&V))
      if (V.data->visual_id == Id)
        return V.data;
  return nullptr;
}

// One colour channel of a pixel value, scaled to 8 bits.
std::uint8_t Channel(std::uint32_t Pixel, std::uint32_t Mask) {
  int Shift = std::countr_zero(Mask);
  int Bits = std::popcount(Mask);
  std::uint32_t V = (Pixel & Mask) >> Shift;
  if (Bits >= 8)
    return static_cast<std::uint8_t>(V >> (Bits - 8));
  return static_cast<std::uint8_t>(V * 255 / ((1u << Bits) - 1));
}

// Turns the rows of a Z-format image into blue, green, red, unused bytes.
bool ConvertImage(const xcb_setup_t* Setup, const xcb_visualtype_t* Visual, std::uint8_t Depth,
                  const std::uint8_t* Data, std::size_t Length, int W, int H, TBitmap& Bitmap) {
  const xcb_format_t* Format = nullptr;
  for (auto F = xcb_setup_pixmap_formats_iterator(Setup); F.rem; xcb_format_next(&F))
    if (F.data->depth == Depth)
      Format = F.data;
  if (!Format || !Visual || Visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
    return false;
  const int Bpp = Format->bits_per_pixel;
  if (Bpp != 16 && Bpp != 24 && Bpp != 32)
    return false;
  const std::size_t Pad = Format->scanline_pad ? Format->scanline_pad : 32;
  const std::size_t RowBytes = (static_cast<std::size_t>(W) * Bpp + Pad - 1) / Pad * Pad / 8;
  if (Length < RowBytes * static_cast<std::size_t>(H))
    return false;
  const std::uint32_t R = Visual->red_mask, G = Visual->green_mask, B = Visual->blue_mask;
  if (!R || !G || !B)
    return false;
  const bool Lsb = Setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

  Bitmap.Width = W;
  Bitmap.Height = H;
  Bitmap.Stride = static_cast<std::size_t>(W) * 4;
  Bitmap.Pixels.assign(Bitmap.Stride * static_cast<std::size_t>(H), 0);
  const bool Native = Bpp == 32 && Lsb && R == 0xFF0000 && G == 0xFF00 && B == 0xFF;
  for (int Y = 0; Y < H; ++Y) {
    const std::uint8_t* Src = Data + RowBytes * static_cast<std::size_t>(Y);
    std::uint8_t* Dst = Bitmap.Pixels.data() + Bitmap.Stride * static_cast<std::size_t>(Y);
    if (Native) {
      std::memcpy(Dst, Src, Bitmap.Stride);
      continue;
    }
    const int Bytes = Bpp / 8;
    for (int X = 0; X < W; ++X, Src += Bytes, Dst += 4) {
      std::uint32_t Pixel = 0;
      for (int I = 0; I < Bytes; ++I)
        Pixel |= static_cast<std::uint32_t>(Src[Lsb ? I : Bytes - 1 - I]) << (8 * I);
      Dst[0] = Channel(Pixel, B);
      Dst[1] = Channel(Pixel, G);
      Dst[2] = Channel(Pixel, R);
    }
  }
  return true;
}

}  // namespace

bool CaptureDesktop(TBitmap& Bitmap) {
  // Under Wayland the X root is not the desktop: a capture would be black or partial.
  if (IsWaylandSession())
    return false;
  // A connection of the call's own: the web threads capture at once, each on its own, and
  // Qt's connection is not safe off the GUI thread.
  const TX11Connection Connection;
  if (!Connection)
    return false;
  xcb_connection_t* C = Connection.Xcb();
  const int ScreenNumber = Connection.ScreenNumber();
  const xcb_setup_t* Setup = xcb_get_setup(C);
  const xcb_screen_t* Screen = nullptr;
  int I = 0;
  for (auto S = xcb_setup_roots_iterator(Setup); S.rem; xcb_screen_next(&S), ++I)
    if (I == ScreenNumber)
      Screen = S.data;
  if (!Screen)
    return false;

  TRect Area{0, 0, Screen->width_in_pixels, Screen->height_in_pixels};
  if (auto Primary = PrimaryOutputRect(C, Screen->root)) {
    // Keep inside the root: an area beyond it makes the server refuse the whole request.
    int X2 = std::min(Primary->X + Primary->W, static_cast<int>(Screen->width_in_pixels));
    int Y2 = std::min(Primary->Y + Primary->H, static_cast<int>(Screen->height_in_pixels));
    TRect Clipped{std::max(Primary->X, 0), std::max(Primary->Y, 0), 0, 0};
    Clipped.W = X2 - Clipped.X;
    Clipped.H = Y2 - Clipped.Y;
    if (Clipped.W > 0 && Clipped.H > 0)
      Area = Clipped;
  }
  if (Area.W <= 0 || Area.H <= 0)
    return false;

  xcb_generic_error_t* Error = nullptr;
  TReply<xcb_get_image_reply_t> Image(xcb_get_image_reply(
      C,
      xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, Screen->root, static_cast<std::int16_t>(Area.X),
                    static_cast<std::int16_t>(Area.Y), static_cast<std::uint16_t>(Area.W),
                    static_cast<std::uint16_t>(Area.H), ~0u),
      &Error));
  std::free(Error);
  if (!Image)
    return false;
  const xcb_visualtype_t* Visual =
      FindVisual(Screen, Image->visual ? Image->visual : Screen->root_visual);
  TBitmap Result;
  if (!ConvertImage(Setup, Visual, Image->depth, xcb_get_image_data(Image.get()),
                    static_cast<std::size_t>(xcb_get_image_data_length(Image.get())), Area.W,
                    Area.H, Result))
    return false;
  Bitmap = std::move(Result);
  return true;
}

namespace {

// libjpeg's own error exit ends the process; this one jumps back to the call instead.
struct TJpegJob {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
};

void JpegErrorExit(j_common_ptr Info) {
  std::longjmp(static_cast<TJpegJob*>(Info->client_data)->Jump, 1);
}

void JpegQuiet(j_common_ptr) {}

// Holds no object with a destructor: a longjmp out of libjpeg skips them.
bool Compress(TJpegJob* Job, const TBitmap* Bitmap) {
  Job->Info.err = jpeg_std_error(&Job->Errors);
  Job->Errors.error_exit = JpegErrorExit;
  Job->Errors.output_message = JpegQuiet;
  Job->Info.client_data = Job;
  if (setjmp(Job->Jump)) {
    jpeg_destroy_compress(&Job->Info);
    return false;
  }
  jpeg_create_compress(&Job->Info);
  jpeg_mem_dest(&Job->Info, &Job->Out, &Job->OutSize);
  Job->Info.image_width = static_cast<JDIMENSION>(Bitmap->Width);
  Job->Info.image_height = static_cast<JDIMENSION>(Bitmap->Height);
  // The rows hold blue, green, red and an unused byte; the image gets three components.
  Job->Info.input_components = 4;
  Job->Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Job->Info);
  jpeg_set_quality(&Job->Info, 50, TRUE);
  jpeg_start_compress(&Job->Info, TRUE);
  while (Job->Info.next_scanline < Job->Info.image_height) {
    JSAMPROW Row =
        const_cast<JSAMPROW>(Bitmap->Pixels.data() + Bitmap->Stride * Job->Info.next_scanline);
    jpeg_write_scanlines(&Job->Info, &Row, 1);
  }
  jpeg_finish_compress(&Job->Info);
  jpeg_destroy_compress(&Job->Info);
  return true;
}

}  // namespace

bool BitmapToJpeg(const TBitmap& Bitmap, std::string& Stream) {
  if (Bitmap.Width <= 0 || Bitmap.Height <= 0 ||
      Bitmap.Stride < static_cast<std::size_t>(Bitmap.Width) * 4 ||
      Bitmap.Pixels.size() < Bitmap.Stride * static_cast<std::size_t>(Bitmap.Height))
    return false;
  auto Job = std::make_unique<TJpegJob>();
  bool Done = Compress(Job.get(), &Bitmap);
  if (Done)
    Stream.append(reinterpret_cast<const char*>(Job->Out), Job->OutSize);
  std::free(Job->Out);
  return Done;
}

bool CaptureDesktopToJpeg(std::string& Stream) {
  TBitmap Bitmap;
  return CaptureDesktop(Bitmap) && BitmapToJpeg(Bitmap, Stream);
}
