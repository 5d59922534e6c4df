/*
 * Opens font files with FreeType, finds which one has a character and turns glyphs into 8-bit
 * coverage bitmaps. The constructor fills two parallel lists, the faces and their current pixel
 * sizes; a face's position in them is the number Find hands out and Render takes back. FreeType
 * keeps the current size and one glyph slot in each face, so Render changes state, and the bitmap
 * it returns points into that slot.
 */
#include "platform/text/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

}  // namespace

struct FontLibrary::Impl {
  LibraryHandle library;
  // Faces are closed before the library (members are destroyed in reverse order).
  std::vector<FaceHandle> faces;
  std::vector<int> sizes;  // the pixel size each face is set to now, 0 for none
};

FontLibrary::FontLibrary(Log& log, const std::vector<std::string>& paths)
    : impl_(std::make_unique<Impl>()) {
  FT_Library library = nullptr;
  if (const FT_Error error = FT_Init_FreeType(&library); error != 0) {
    log.Error("text", "FreeType could not start (error {}): text draws as placeholder boxes",
              static_cast<int>(error));
    // With no face loaded, Find returns false and MetricsAt uses its estimate, so the object stays
    // usable.
    return;
  }
  impl_->library.reset(library);
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Face(library, path.c_str(), 0, &face); error != 0) {
      log.Error("text", "font '{}' could not be opened (FreeType error {}); it is left out", path,
                static_cast<int>(error));
      continue;
    }
    impl_->faces.emplace_back(face);
    // Keeps sizes as long as faces, since Render indexes both with one number. Render refuses a
    // pixelSize of 0, so this 0 makes the first Render set the size.
    impl_->sizes.push_back(0);
  }
  if (impl_->faces.empty()) {
    log.Error("text", "no font could be opened: text draws as placeholder boxes");
  }
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
FontLibrary::~FontLibrary() = default;

int FontLibrary::faceCount() const {
  return static_cast<int>(impl_->faces.size());
}

bool FontLibrary::Find(char32_t c, int& face, unsigned& glyph) const {
  for (std::size_t i = 0; i < impl_->faces.size(); ++i) {
    const FT_UInt index = FT_Get_Char_Index(impl_->faces[i].get(), static_cast<FT_ULong>(c));
    // Index 0 is FreeType's answer for a character the face lacks, so the next face is tried.
    if (index != 0) {
      face = static_cast<int>(i);
      glyph = index;
      return true;
    }
  }
  return false;
}

bool FontLibrary::Render(int face, unsigned glyph, int pixelSize, Bitmap& out) {
  if (face < 0 || face >= faceCount() || pixelSize <= 0) return false;
  FT_Face f = impl_->faces[static_cast<std::size_t>(face)].get();
  int& size = impl_->sizes[static_cast<std::size_t>(face)];
  if (size != pixelSize) {
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    size = pixelSize;
  }
  if (FT_Load_Glyph(f, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
  const FT_GlyphSlot slot = f->glyph;
  // Bitmap fonts can give other formats, such as one bit per pixel, which would be misread as one
  // byte per pixel. Glyphs without ink pass whatever their mode.
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && slot->bitmap.width > 0) return false;
  out.width = static_cast<int>(slot->bitmap.width);
  out.height = static_cast<int>(slot->bitmap.rows);
  out.pitch = slot->bitmap.pitch;
  out.coverage = slot->bitmap.buffer;
  out.bearingX = static_cast<float>(slot->bitmap_left);
  out.bearingY = static_cast<float>(slot->bitmap_top);
  // advance.x is in 26.6 fixed point: 704 becomes 11.0 pixels.
  out.advance = static_cast<float>(slot->advance.x) / 64.0f;
  return true;
}

FontLibrary::Metrics FontLibrary::MetricsAt(int pixelSize) {
  const auto px = static_cast<float>(pixelSize);
  if (impl_->faces.empty()) return {px * 0.8f, px * -0.2f};
  FT_Face f = impl_->faces.front().get();
  if (FT_IS_SCALABLE(f) && f->units_per_EM > 0) {
    const float em = static_cast<float>(f->units_per_EM);
    // Scales font units by px / em: an ascender of 1536 in a 2048-unit em gives 24 at 32 pixels.
    return {px * static_cast<float>(f->ascender) / em, px * static_cast<float>(f->descender) / em};
  }
  return {px * 0.8f, px * -0.2f};
}

}  // namespace engine
