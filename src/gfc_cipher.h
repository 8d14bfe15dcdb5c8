#pragma once

#include <stdint.h>

// Format-preserving cipher over [0, range): a generalized Feistel network with cycle walking
// whose round function is Speck64/128.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GfcContext {
  uint64_t range;
  uint64_t rounds;
  uint64_t a;
  uint64_t b;
  uint32_t* round_keys;
} GfcContext;

// Null when the context cannot be allocated or the range is 0.
GfcContext* gfc_init(uint64_t range, uint64_t rounds, uint64_t seed);
void gfc_destroy(GfcContext* context);

// Both map [0, range) onto itself. The cycle walk is bounded: a value whose walk does not come
// back into [0, range) (only possible for input outside it) gives `range`.
uint64_t gfc_encrypt(GfcContext* context, uint64_t value);
uint64_t gfc_decrypt(GfcContext* context, uint64_t value);

void speck_expand(const uint32_t key[4], uint32_t round_keys[27]);
void speck_encrypt(const uint32_t plain[2], uint32_t cipher[2], const uint32_t round_keys[27]);

uint64_t F(GfcContext* context, uint64_t j, uint64_t value);
uint64_t fe(GfcContext* context, uint64_t value);
uint64_t fe_inv(GfcContext* context, uint64_t value);

#ifdef __cplusplus
}
#endif
