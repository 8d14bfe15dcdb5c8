/*
 * Keeps one Mersenne Twister generator, seeded once from the steady clock on first use, and a
 * mutex that GetRandomAlphaNumericString holds while it draws. RandomStringC uses the C library
 * generator instead.
 */
#include "random_utils.h"

#include <cstdlib>
#include <ctime>

namespace tavrinvpn {

std::chrono::steady_clock::time_point& rng_seed() {
  static std::chrono::steady_clock::time_point seed = std::chrono::steady_clock::now();
  return seed;
}

std::mt19937& random_number_generator() {
  static std::mt19937 generator(
      static_cast<uint32_t>(rng_seed().time_since_epoch().count() & 0xffffffffu));
  return generator;
}

std::mutex& random_number_generator_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string RandomAlphaNumericString(unsigned long n) {
  return GetRandomAlphaNumericString<std::string>(n);
}

void RandomStringC(char* out, unsigned int n) {
  static constexpr char RandomChars[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  srand(static_cast<unsigned int>(time(nullptr)));
  // Indices 0 to 61 cover the 62 characters of the table.
  for (unsigned int i = 0; i < n; ++i) out[i] = RandomChars[rand() % 62];
  out[n] = '\0';
}

}  // namespace tavrinvpn
