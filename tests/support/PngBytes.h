// The bytes of a plain 256 x 256 PNG tile of one colour, as a tile server sends them (tests and benchmarks).
#pragma once

#include <QBuffer>
#include <QImage>
#include <string>

namespace dvtest {

inline std::string PngOf(QRgb colour) {
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace dvtest
