#pragma once

#include <QJsonObject>

#include <string>

namespace tavrinvpn {

// Readers: the field's value when it has the expected JSON type, else the default.
int GetIntFromQJsonObject(const QJsonObject& obj, const std::string& key, int def);
std::string GetStrFromQJsonObject(const QJsonObject& obj, const std::string& key,
                                  const std::string& def);
long long GetLlongFromQJsonObject(const QJsonObject& obj, const std::string& key,
                                  const long long& def);
bool GetBoolFromQJsonObject(const QJsonObject& obj, const std::string& key, bool def);

// Validators: true and the value in `out` when the required field is acceptable; `out` is left
// untouched otherwise.
bool IsIntValueOKCanBe0(const QJsonObject& obj, const char* key, int& out);
bool IsIntValueOK(const QJsonObject& obj, const char* key, int& out);
bool IsStrValueOK(const QJsonObject& obj, const char* key, std::string& out);
bool IsBoolValueOK(const QJsonObject& obj, const char* key, bool& out);

}  // namespace tavrinvpn
