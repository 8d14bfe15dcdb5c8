#pragma once

#include <string>

namespace tavrinvpn {

// The text up to its first zero byte, with white space removed at both ends.
std::string StringTrim(const std::string& text);

// Every occurrence of `from` replaced by `to`, left to right; an empty `from` changes nothing.
std::string StringReplace(const std::string& text, const std::string& from, const std::string& to);

// False when either text is empty, else whether `part` occurs in `text`.
bool StrContains(const std::string& text, const std::string& part);

// `text` with "0" appended up to `length` characters.
std::string MakeFixLenStr(const std::string& text, int length);

// 1 when version `a` is newer than `b`, -1 when older, 0 when equal.
int CompareVersion(const std::string& a, const std::string& b);

// The first IPv4 address found replaced by "[ip]" wherever that same address occurs.
std::string MaskIpInStr(const std::string& text);

// "Network address not found" for a text that may reveal a network detail, else the text.
std::string MaskErrorMsg(const std::string& text);

}  // namespace tavrinvpn
