/*
 * Encodes an RGBA picture through libpng into a temporary file and moves it to its final name once
 * complete. WritePng checks the size, owns the file and cleans up; Encode drives libpng and
 * reports failure by return value. libpng's errors travel through OnPngError, which stores the
 * message and jumps back into Encode.
 */
#include "platform/render/gl/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace engine {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// libpng requires that an error handler does not return, so the message is copied out before the
// jump.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr) *error = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart from any object with a destructor: libpng leaves through longjmp on errors.
bool Encode(std::FILE* file, int width, int height, const std::uint8_t* rgba, std::string& error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &OnPngError, &OnPngWarning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // Any libpng error after this point lands here with the reason already in `error`; both structs
  // are freed on this path as on the normal one.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgba + static_cast<std::size_t>(y) * rowBytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::filesystem::path& path, int width, int height,
              std::span<const std::uint8_t> rgba, std::string& error) {
  // The exact size match keeps every row pointer in Encode inside the span.
  if (width < 1 || height < 1 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    error = "cannot write " + path.string() + ": no picture to write";
    return false;
  }
  std::filesystem::path partial = path;
  // "shot.png" is written as "shot.png.part" in the same directory, so the rename does not cross
  // file systems.
  partial += ".part";
  std::string reason;
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
    if (file == nullptr) {
      error = "cannot write " + path.string() + ": " + std::strerror(errno);
      return false;
    }
    if (!Encode(file.get(), width, height, rgba.data(), reason)) {
      // Closes the file before removing it. The removal's own error is dropped so that the
      // encoder's reason is what gets reported.
      file.reset();
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      error = "cannot write " + path.string() + ": " + reason;
      return false;
    }
    // Pushes out bytes still buffered by stdio, so a full disk can show up here, before the
    // rename.
    if (std::fflush(file.get()) != 0) {
      // Closing and removing may overwrite errno.
      const int saved = errno;
      file.reset();
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      error = "cannot write " + path.string() + ": " + std::strerror(saved);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace engine
