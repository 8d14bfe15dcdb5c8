#pragma once

#include <string>

namespace tavrinvpn {

// The whole file as bytes, or the empty text when it cannot be opened.
std::string ReadFileBinary(const std::string& path);

// Creates or truncates the file and writes the bytes; true when the file could be opened.
bool WriteFileBinary(const std::string& path, const std::string& bytes);

void RemoveFile(const std::string& path);

// Seconds since 1970 of a local "yyyy-MM-dd HH:mm:ss" text; 2^32 - 1 when it does not parse.
unsigned int GetTimestamp(std::string text);

}  // namespace tavrinvpn
