#include "png_writer.h"

#include <png.h>

#include <vector>

#include "output_file.h"

bool EncodePng(const Frame& frame, std::vector<uint8_t>& png, std::string& error) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(frame.Width) * frame.Height * 3);
  for (int i = 0; i < frame.Width * frame.Height; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(frame.Pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(frame.Pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(frame.Pixels[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.Width);
  image.height = static_cast<png_uint_32>(frame.Height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  png.resize(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  png.resize(size);
  return true;
}

bool WritePng(const Frame& frame, const std::string& path, std::string& error) {
  std::vector<uint8_t> png;
  return EncodePng(frame, png, error) && WriteOutputFile(path, png.data(), png.size(), error);
}
