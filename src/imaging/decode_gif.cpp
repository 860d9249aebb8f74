// GIF through giflib: the first frame, drawn at its place on the logical screen, with the
// transparent colour of its graphic control block.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

struct GifInput {
  Bytes bytes;
  std::size_t pos = 0;
};

int read_input(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(length, 0)), input->bytes.size() - input->pos);
  if (count > 0) std::memcpy(out, input->bytes.data() + input->pos, count);
  input->pos += count;
  return static_cast<int>(count);
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF decoding failed";
}

// Closes the handle however the decode ends.
struct GifHandle {
  GifFileType* gif;
  ~GifHandle() {
    int ignored;
    if (gif != nullptr) DGifCloseFile(gif, &ignored);
  }
};

// The first frame's pixels drawn onto the transparent screen. Pixels outside the screen are
// dropped; an index outside the colour table stays transparent.
Result<Image> read_frame(GifFileType* gif, int transparent) {
  const GifImageDesc& desc = gif->Image;
  // A GIF may leave out both colour tables and let the reader choose one: a grey ramp, index i
  // drawn as grey level i.
  static const ColorMapObject* const grey_ramp = [] {
    static GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    static ColorMapObject map{256, 8, false, colours};
    return &map;
  }();
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr) map = grey_ramp;
  if (desc.Width <= 0 || desc.Height <= 0) return fail("the GIF frame has no pixels");
  std::uint32_t screen_w = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
  std::uint32_t screen_h = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
  if (screen_w == 0 || screen_h == 0) {  // a zero screen means "as large as the frame"
    screen_w = static_cast<std::uint32_t>(desc.Left + desc.Width);
    screen_h = static_cast<std::uint32_t>(desc.Top + desc.Height);
  }
  Result<Image> canvas = allocate_image(screen_w, screen_h, PixelLayout::Rgba8);
  if (!canvas) return canvas;
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));

  // Interlaced frames store rows in four passes: every 8th from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1.
  std::vector<int> order;
  if (desc.Interlace) {
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < desc.Height; y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < desc.Height; ++y) order.push_back(y);
  }
  // The frame is clipped to the screen before it is decoded: reading stops after the last row that
  // shows. Each row read is decoded at the frame's full width, so a frame far wider than its screen
  // may ask for no more pixels than the largest picture the cap allows.
  const auto shown = [&](int row) { return std::int64_t{desc.Top} + row < screen_h; };
  const auto last = std::find_if(order.rbegin(), order.rend(), shown);
  const std::uint64_t rows_read = static_cast<std::uint64_t>(order.rend() - last);
  const std::uint64_t decoded = rows_read * static_cast<std::uint64_t>(desc.Width);
  constexpr std::uint64_t kMaxPixels = kMaxAllocationBytes / 4;
  if (decoded > kMaxPixels) {
    return fail("the GIF frame of " + std::to_string(desc.Width) + "x" +
                std::to_string(desc.Height) + " pixels needs " + std::to_string(decoded) +
                " decoded to fill its screen of " + std::to_string(screen_w) + "x" +
                std::to_string(screen_h) + ", more than the limit of " +
                std::to_string(kMaxPixels));
  }
  order.resize(rows_read);
  for (int row : order) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return fail(gif_error(gif->Error));
    const std::int64_t y = std::int64_t{desc.Top} + row;
    if (y < 0 || y >= screen_h) continue;
    std::uint8_t* out = canvas->data.data() + static_cast<std::size_t>(y) * canvas->row_bytes();
    for (int col = 0; col < desc.Width; ++col) {
      const std::int64_t x = std::int64_t{desc.Left} + col;
      const int index = line[static_cast<std::size_t>(col)];
      if (x < 0 || x >= screen_w || index == transparent || index >= map->ColorCount) continue;
      const GifColorType& colour = map->Colors[index];
      std::uint8_t* pixel = out + x * 4;
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }
  return canvas;
}

}  // namespace

Result<Decoded> decode_gif(Bytes bytes) {
  GifInput input{bytes};
  int error = 0;
  GifHandle handle{DGifOpen(&input, read_input, &error)};
  if (handle.gif == nullptr) return fail(gif_error(error));
  GifFileType* gif = handle.gif;
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return fail(gif_error(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return fail("the GIF holds no image");
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(gif_error(gif->Error));
      Result<Image> frame = read_frame(gif, transparent);
      if (!frame) return fail(frame.error());
      return Decoded{std::move(*frame)};
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(gif_error(gif->Error));
      while (block != nullptr) {
        // Graphic control: flags, delay (2 bytes), transparent index; bit 0 of flags enables it.
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
          transparent = (block[1] & 1) ? block[4] : -1;
        }
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(gif_error(gif->Error));
      }
    }
  }
}

}  // namespace zorva::imaging::detail
