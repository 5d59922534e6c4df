/*
 * Checks rendered pictures against stored PNG references and supplies the pictures from an
 * offscreen window. OffscreenView steps the engine and reads the pixels back as an Image, which
 * MatchesGolden then compares with the reference of a given name. With PUSHER_UPDATE_GOLDEN set to
 * 1 it writes the reference instead of comparing. A mismatch leaves the actual picture, and a
 * difference picture if the sizes agree, in golden-output under the working directory.
 */
#include "support/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/gl/png_file.h"
#include "platform/render/texture_decode.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

fs::path ReferencePath(std::string_view name) {
  return fs::path(PUSHER_TEST_DATA) / "golden" / (std::string(name) + ".png");
}

// A missing file and one that does not decode both give false, and `out` is then left untouched.
bool Load(const fs::path& path, Image& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::string error;
  std::shared_ptr<Texture> texture = DecodeTexture(bytes, error);
  if (texture == nullptr) return false;
  out.width = texture->width;
  out.height = texture->height;
  out.rgba = std::move(texture->pixels);
  return true;
}

}  // namespace

// Rows follow one another with four bytes per pixel: in a picture 10 wide, (3, 2) starts at byte
// (2 * 10 + 3) * 4 = 92. The coordinates are not checked, so they must lie inside the picture.
Color Image::At(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        4;
  return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

::testing::AssertionResult MatchesGolden(const Image& actual, std::string_view name,
                                         int channelTolerance, double maxBadShare) {
  const fs::path reference = ReferencePath(name);
  std::string error;
  if (const char* update = std::getenv("PUSHER_UPDATE_GOLDEN");
      update != nullptr && std::string_view(update) == "1") {
    // In this mode the result is a success without any comparison.
    fs::create_directories(reference.parent_path());
    if (!WritePng(reference, actual.width, actual.height, actual.rgba, error)) {
      return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess() << "wrote " << reference.string();
  }
  Image expected;
  const bool loaded = Load(reference, expected);
  const bool sameSize =
      loaded && expected.width == actual.width && expected.height == actual.height;
  std::size_t bad = 0;
  // Copying the actual picture gives the difference picture its size; the loop overwrites all its
  // pixels.
  Image diff = actual;
  if (sameSize) {
    for (std::size_t p = 0; p + 3 < actual.rgba.size(); p += 4) {
      int worst = 0;
      for (std::size_t c = 0; c < 4; ++c) {
        // A pixel is judged by its worst channel, alpha included, and counts once however many
        // channels are off.
        worst = std::max(worst, std::abs(int(actual.rgba[p + c]) - int(expected.rgba[p + c])));
      }
      // Dividing the sum of three channels by 6 gives half their mean, so white becomes 127 and
      // the red of differing pixels stands out.
      const auto grey = static_cast<std::uint8_t>(
          (expected.rgba[p] + expected.rgba[p + 1] + expected.rgba[p + 2]) / 6);
      const bool off = worst > channelTolerance;
      bad += off ? 1 : 0;
      diff.rgba[p] = off ? 255 : grey;
      diff.rgba[p + 1] = off ? 0 : grey;
      diff.rgba[p + 2] = off ? 0 : grey;
      diff.rgba[p + 3] = 255;
    }
    const double pixels = static_cast<double>(actual.rgba.size() / 4);
    // The limit is inclusive: with a share of 0.001, a 100 x 100 picture passes with 10 bad pixels
    // and fails with 11.
    if (static_cast<double>(bad) <= maxBadShare * pixels) return ::testing::AssertionSuccess();
  }
  const fs::path outDir = fs::current_path() / "golden-output";
  fs::create_directories(outDir);
  const fs::path actualPath = outDir / (std::string(name) + ".actual.png");
  const fs::path diffPath = outDir / (std::string(name) + ".diff.png");
  WritePng(actualPath, actual.width, actual.height, actual.rgba, error);
  if (sameSize) WritePng(diffPath, diff.width, diff.height, diff.rgba, error);
  auto failure = ::testing::AssertionFailure();
  if (!loaded) {
    failure << "no readable reference " << reference.string();
  } else if (!sameSize) {
    failure << "the picture is " << actual.width << " x " << actual.height << ", the reference "
            << reference.string() << " is " << expected.width << " x " << expected.height;
  } else {
    failure << bad << " of " << actual.rgba.size() / 4 << " pixels differ from "
            << reference.string() << " by more than " << channelTolerance << "; difference in "
            << diffPath.string();
  }
  failure << "; actual picture in " << actualPath.string();
  return failure;
}

OffscreenView::OffscreenView(Engine& engine, int width, int height) : engine_(engine) {
  GlWindow::Options options;
  options.offscreen = true;
  options.width = width;
  options.height = height;
  std::string error;
  host_ = WindowHost::Open(engine, options, error);
  // A window that cannot be opened fails the test but does not stop it; host_ stays null and Read
  // copes with that.
  EXPECT_NE(host_, nullptr) << error;
}

Image OffscreenView::Frame(double dt) {
  engine_.Step(dt);
  return Read();
}

// Without a window this returns a default Image.
Image OffscreenView::Read() const {
  Image image;
  if (host_ != nullptr) host_->renderer().ReadPixels(image.rgba, image.width, image.height);
  return image;
}

}  // namespace engine::testing
