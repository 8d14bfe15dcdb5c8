/*
 * Typed readers and validators over QJsonObject fields. Each looks up a key and checks its JSON
 * type before converting. The getters fall back to a default on a missing field or wrong type; the
 * validators report success and write the value to `out`. JSON numbers arrive as doubles, so
 * integer reads check exactness and range.
 */
#include "json_fields.h"

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

namespace tavrinvpn {

namespace {

QJsonValue Field(const QJsonObject& obj, const char* key) {
  return obj.value(QString::fromUtf8(key));
}

// A number that is exactly an int gives it; fractions and out-of-range numbers give `def`.
int ToExactInt(double value, int def) {
  if (!std::isfinite(value)) return def;
  // Values beyond int, such as 3e9, give def.
  if (value < static_cast<double>(std::numeric_limits<int>::min()) ||
      value > static_cast<double>(std::numeric_limits<int>::max())) {
    return def;
  }
  int result = static_cast<int>(value);
  // The cast truncates, so comparing back catches fractions: 2.5 casts to 2, which differs, so def
  // is returned.
  return static_cast<double>(result) == value ? result : def;
}

}  // namespace

int GetIntFromQJsonObject(const QJsonObject& obj, const std::string& key, int def) {
  QJsonValue v = Field(obj, key.c_str());
  return v.isDouble() ? ToExactInt(v.toDouble(), def) : def;
}

std::string GetStrFromQJsonObject(const QJsonObject& obj, const std::string& key,
                                  const std::string& def) {
  QJsonValue v = Field(obj, key.c_str());
  return v.isString() ? v.toString().toUtf8().toStdString() : def;
}

long long GetLlongFromQJsonObject(const QJsonObject& obj, const std::string& key,
                                  const long long& def) {
  QJsonValue v = Field(obj, key.c_str());
  if (!v.isDouble()) return def;
  double d = v.toDouble();
  // Converting a value outside the 64-bit range is undefined; such a number reads as missing.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(d) || d >= kLimit || d < -kLimit) return def;
  // Fractions are truncated here, unlike the int reader, so 2.7 gives 2.
  return static_cast<long long>(d);
}

bool GetBoolFromQJsonObject(const QJsonObject& obj, const std::string& key, bool def) {
  QJsonValue v = Field(obj, key.c_str());
  return v.isBool() ? v.toBool() : def;
}

bool IsIntValueOKCanBe0(const QJsonObject& obj, const char* key, int& out) {
  QJsonValue v = Field(obj, key);
  if (!v.isDouble()) return false;
  // A fraction or out-of-range number becomes 0 here, yet the field still counts as present.
  out = ToExactInt(v.toDouble(), 0);
  return true;
}

bool IsIntValueOK(const QJsonObject& obj, const char* key, int& out) {
  QJsonValue v = Field(obj, key);
  if (!v.isDouble()) return false;
  int value = ToExactInt(v.toDouble(), 0);
  // Zero is refused, and so is any fraction or out-of-range number, because those convert to 0.
  if (value == 0) return false;
  out = value;
  return true;
}

bool IsStrValueOK(const QJsonObject& obj, const char* key, std::string& out) {
  QJsonValue v = Field(obj, key);
  if (!v.isString()) return false;
  QString s = v.toString();
  // An empty string counts as absent.
  if (s.isEmpty()) return false;
  out = s.toUtf8().toStdString();
  return true;
}

bool IsBoolValueOK(const QJsonObject& obj, const char* key, bool& out) {
  QJsonValue v = Field(obj, key);
  if (!v.isBool()) return false;
  out = v.toBool();
  return true;
}

}  // namespace tavrinvpn
