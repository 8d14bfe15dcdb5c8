/*
 * Small file helpers: whole-file binary read and write with standard streams, removal through Qt,
 * and parsing of a local date-time text into epoch seconds.
 */
#include "file_utils.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <fstream>
#include <limits>

namespace tavrinvpn {

std::string ReadFileBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // An empty file and a failed tellg both give the empty text.
  if (size <= 0) return std::string();
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(&bytes[0], size);
  // Shrinks the result to what was actually read, in case the file got shorter after its size was
  // taken.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool WriteFileBinary(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // True only means the file opened; a short write is not reported.
  return true;
}

void RemoveFile(const std::string& path) { QFile::remove(QString::fromStdString(path)); }

unsigned int GetTimestamp(std::string text) {
  QDateTime time = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
  constexpr unsigned int kInvalid = std::numeric_limits<unsigned int>::max();
  // For example, "2021-13-01 00:00:00" has no thirteenth month and gives the invalid marker.
  if (!time.isValid()) return kInvalid;
  qint64 secs = time.toSecsSinceEpoch();
  // Same range rule as Qt's 32-bit time_t conversion.
  if (secs < 0 || secs >= static_cast<qint64>(kInvalid)) return kInvalid;
  return static_cast<unsigned int>(secs);
}

}  // namespace tavrinvpn
