#pragma once

#include <chrono>
#include <mutex>
#include <random>
#include <string>

namespace tavrinvpn {

std::chrono::steady_clock::time_point& rng_seed();
std::mt19937& random_number_generator();
std::mutex& random_number_generator_mutex();

// n characters of 0-9, A-Z, a-z drawn from the shared generator; safe from any thread.
template <typename T>
T GetRandomAlphaNumericString(unsigned long n) {
  static constexpr char alpha_numerics[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static std::uniform_int_distribution<int> distribution(0, 61);
  T result;
  result.reserve(n);
  std::lock_guard<std::mutex> guard(random_number_generator_mutex());
  for (unsigned long i = 0; i < n; ++i) {
    result.push_back(alpha_numerics[distribution(random_number_generator())]);
  }
  return result;
}

std::string RandomAlphaNumericString(unsigned long n);

// Writes n characters of 0-9, a-z, A-Z and a zero byte; `out` must hold n + 1 bytes. Reseeds
// the C library generator with the current second.
void RandomStringC(char* out, unsigned int n);

}  // namespace tavrinvpn
