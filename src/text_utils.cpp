/*
 * Small string helpers: trimming, replacing, zero padding, version comparison and masking of error
 * text before it is shown. Version comparison splits both strings into digit parts with leading
 * zeros removed. It then compares those parts as numbers written out in text, so length decides
 * before characters.
 */
#include "text_utils.h"

#include <QRegExp>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrinvpn {

std::string StringTrim(const std::string& text) {
  // strlen stops at the first zero byte, so anything after an embedded NUL is dropped before
  // trimming.
  QString s = QString::fromUtf8(text.c_str(), static_cast<int>(std::strlen(text.c_str())));
  return s.trimmed().toUtf8().toStdString();
}

std::string StringReplace(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out = text;
  size_t pos = 0;
  while ((pos = out.find(from, pos)) != std::string::npos) {
    out.replace(pos, from.size(), to);
    // Skipping past the inserted text stops a `to` that contains `from` from being replaced again.
    // For example, replacing "a" with "aa" in "a" gives "aa".
    pos += to.size();
  }
  return out;
}

bool StrContains(const std::string& text, const std::string& part) {
  if (text.empty() || part.empty()) return false;
  return text.find(part) != std::string::npos;
}

std::string MakeFixLenStr(const std::string& text, int length) {
  std::string out = text;
  if (length > 0 && out.size() < static_cast<size_t>(length)) {
    out.append(static_cast<size_t>(length) - out.size(), '0');
  }
  return out;
}

namespace {

// The leading decimal digits of each part, split at "." and "-", without leading zeros, so
// that numbers of any length compare exactly.
std::vector<std::string> VersionParts(const std::string& version) {
  std::vector<std::string> parts;
  std::string current;
  bool in_digits = true;
  auto finish = [&]() {
    size_t first = current.find_first_not_of('0');
    // An empty or all-zero part becomes the empty string, which also stands for a missing part, so
    // "1.0" and "1" compare equal.
    parts.push_back(first == std::string::npos ? std::string() : current.substr(first));
    current.clear();
    in_digits = true;
  };
  for (char c : version) {
    if (c == '.' || c == '-') {
      finish();
    } else if (in_digits && c >= '0' && c <= '9') {
      current.push_back(c);
    } else {
      // After the first non-digit, the rest of the part is ignored: "3rc1" yields "3".
      in_digits = false;
    }
  }
  finish();
  return parts;
}

int CompareNumberText(const std::string& a, const std::string& b) {
  // Since no part has leading zeros, the longer digit string is the larger number: "10" beats "9".
  if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
  int c = a.compare(b);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

}  // namespace

int CompareVersion(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = VersionParts(a);
  std::vector<std::string> pb = VersionParts(b);
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    int c = CompareNumberText(i < pa.size() ? pa[i] : std::string(),
                              i < pb.size() ? pb[i] : std::string());
    if (c != 0) return c;
  }
  return 0;
}

std::string MaskIpInStr(const std::string& text) {
  if (text.empty()) return text;
  QRegExp ip("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)");
  if (ip.indexIn(QString::fromUtf8(text.c_str(), static_cast<int>(text.size())), 0) < 0) {
    return text;
  }
  return StringReplace(text, ip.cap(0).toUtf8().toStdString(), "[ip]");
}

std::string MaskErrorMsg(const std::string& text) {
  static const char* const kRevealing[] = {"not found", "NOT FOUND", "com", "net",
                                           "ip",        "IP",        "api"};
  // A match anywhere, even inside a longer word such as "command", replaces the whole text.
  for (const char* part : kRevealing) {
    if (text.find(part) != std::string::npos) return "Network address not found";
  }
  return text;
}

}  // namespace tavrinvpn
