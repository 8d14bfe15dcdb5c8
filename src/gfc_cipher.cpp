/*
 * A format-preserving permutation of [0, range). gfc_init derives a Speck64/128 key schedule for
 * each round from a seed and lays the domain over an a by b grid, with a = b = ceil(sqrt(range)).
 * fe runs a Feistel network on that grid, adding the Speck output modulo the grid side, and fe_inv
 * undoes it round by round. gfc_encrypt and gfc_decrypt cycle-walk, reapplying fe or fe_inv until
 * the value drops below range. A context owns its round-key array and is released with
 * gfc_destroy.
 */
#include "gfc_cipher.h"

#include <cmath>
#include <cstdlib>

namespace {

// r must lie from 1 to 31, since a shift by 32 is undefined; this file only uses 3 and 8.
inline uint32_t RotateRight(uint32_t x, unsigned r) { return (x >> r) | (x << (32 - r)); }
inline uint32_t RotateLeft(uint32_t x, unsigned r) { return (x << r) | (x >> (32 - r)); }

constexpr uint64_t kSpeckRounds = 27;

// Every value of [0, a * b) lies on a cycle of at most a * b steps, so a longer walk can only
// come from input outside the domain whose cycle never returns into it.
uint64_t WalkLimit(const GfcContext* context) { return context->a * context->b + 1; }

}  // namespace

extern "C" {

void speck_expand(const uint32_t key[4], uint32_t round_keys[27]) {
  // Speck key expansion: key word 0 is round key 0, and the other three words rotate through l.
  uint32_t l[3] = {key[1], key[2], key[3]};
  round_keys[0] = key[0];
  for (uint32_t i = 0; i < kSpeckRounds - 1; ++i) {
    l[i % 3] = (RotateRight(l[i % 3], 8) + round_keys[i]) ^ i;
    round_keys[i + 1] = RotateLeft(round_keys[i], 3) ^ l[i % 3];
  }
}

void speck_encrypt(const uint32_t plain[2], uint32_t cipher[2], const uint32_t round_keys[27]) {
  uint32_t y = plain[0];
  uint32_t x = plain[1];
  for (uint64_t i = 0; i < kSpeckRounds; ++i) {
    x = (RotateRight(x, 8) + y) ^ round_keys[i];
    y = RotateLeft(y, 3) ^ x;
  }
  cipher[0] = y;
  cipher[1] = x;
}

GfcContext* gfc_init(uint64_t range, uint64_t rounds, uint64_t seed) {
  // The bound keeps rounds * 27 * 4 bytes from overflowing in the allocation below.
  if (range == 0 || rounds == 0 || rounds > UINT64_MAX / (kSpeckRounds * sizeof(uint32_t))) {
    return nullptr;
  }
  GfcContext* context = static_cast<GfcContext*>(calloc(1, sizeof(GfcContext)));
  if (context == nullptr) return nullptr;
  context->range = range;
  context->rounds = rounds;
  // A range of 10 gives a = b = 4, a 16-value grid; results from 10 to 15 get walked again.
  context->a = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(range))));
  context->b = context->a;
  context->round_keys = static_cast<uint32_t*>(calloc(rounds * kSpeckRounds, sizeof(uint32_t)));
  if (context->round_keys == nullptr) {
    free(context);
    return nullptr;
  }
  for (uint64_t i = 0; i < rounds; ++i) {
    // Each round's key is the seed's two halves plus the round index, so the rounds differ under
    // one seed.
    const uint32_t key[4] = {static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                             static_cast<uint32_t>(i), static_cast<uint32_t>(i >> 32)};
    speck_expand(key, context->round_keys + i * kSpeckRounds);
  }
  return context;
}

void gfc_destroy(GfcContext* context) {
  if (context == nullptr) return;
  free(context->round_keys);
  free(context);
}

uint64_t F(GfcContext* context, uint64_t j, uint64_t value) {
  const uint32_t plain[2] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  uint32_t cipher[2];
  // j counts from 1, so round j uses the j-th schedule.
  speck_encrypt(plain, cipher, context->round_keys + (j - 1) * kSpeckRounds);
  return (static_cast<uint64_t>(cipher[1]) << 32) | cipher[0];
}

uint64_t fe(GfcContext* context, uint64_t value) {
  const uint64_t a = context->a;
  const uint64_t b = context->b;
  // left is the low digit in base a and right the high one; with a = 4, the value 9 gives left 1
  // and right 2.
  uint64_t left = value % a;
  uint64_t right = value / a;
  for (uint64_t j = 1; j <= context->rounds; ++j) {
    uint64_t t = left + F(context, j, right);
    // Odd rounds reduce modulo a and even rounds modulo b; with a equal to b both use the same
    // modulus.
    t = (j % 2 == 1) ? t % a : t % b;
    left = right;
    right = t;
  }
  // The recombination order depends on the parity of the round count, and fe_inv splits the value
  // back the same way.
  return (context->rounds % 2 == 1) ? a * left + right : a * right + left;
}

uint64_t fe_inv(GfcContext* context, uint64_t value) {
  const uint64_t a = context->a;
  const uint64_t b = context->b;
  uint64_t left;
  uint64_t right;
  if (context->rounds % 2 == 1) {
    right = value % a;
    left = value / a;
  } else {
    left = value % a;
    right = value / a;
  }
  // j is unsigned, so the loop must stop at 1 and not go below it; gfc_init guarantees at least
  // one round.
  for (uint64_t j = context->rounds; j >= 1; --j) {
    uint64_t t;
    if (j % 2 == 1) {
      // a is added before subtracting so the unsigned result never wraps below zero.
      t = (right + a - (F(context, j, left) % a)) % a;
    } else {
      t = (right + b - (F(context, j, left) % b)) % b;
    }
    right = left;
    left = t;
  }
  return a * right + left;
}

uint64_t gfc_encrypt(GfcContext* context, uint64_t value) {
  if (context == nullptr) return value;
  uint64_t y = fe(context, value);
  // With a range of 10, a first result of 13 is enciphered again until it lands below 10.
  for (uint64_t steps = 1; y >= context->range; ++steps) {
    // Gives `range`, a value outside the domain, for a walk that never returns.
    if (steps >= WalkLimit(context)) return context->range;
    y = fe(context, y);
  }
  return y;
}

uint64_t gfc_decrypt(GfcContext* context, uint64_t value) {
  if (context == nullptr) return value;
  uint64_t x = fe_inv(context, value);
  for (uint64_t steps = 1; x >= context->range; ++steps) {
    if (steps >= WalkLimit(context)) return context->range;
    x = fe_inv(context, x);
  }
  return x;
}

}  // extern "C"
