/*
 * Checks the Speck block cipher and the format-preserving cipher built on it. gfc_init shapes a
 * Feistel network over an a×b square for a given range and seed, and fe and fe_inv permute that
 * square. gfc_encrypt and gfc_decrypt repeat the network until the value lands inside the range.
 * Each context comes from gfc_init and must go back through gfc_destroy, which the Context alias
 * does when it leaves scope.
 */
#include "gfc_cipher.h"

#include "deployment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct ContextDeleter {
  void operator()(GfcContext* c) const { gfc_destroy(c); }
};
using Context = std::unique_ptr<GfcContext, ContextDeleter>;

constexpr uint64_t kRange = 500;
constexpr uint64_t kRounds = 6;

TEST(Speck64_128, MatchesThePublishedTestVector) {
  const uint32_t key[4] = {0x03020100, 0x0b0a0908, 0x13121110, 0x1b1a1918};
  const uint32_t plain[2] = {0x7475432d, 0x3b726574};  // y, x
  // The buffer holds the 27 round keys that speck_expand fills and speck_encrypt reads.
  uint32_t round_keys[27];
  uint32_t cipher[2];
  speck_expand(key, round_keys);
  speck_encrypt(plain, cipher, round_keys);
  EXPECT_EQ(cipher[0], 0x454e028bu);
  EXPECT_EQ(cipher[1], 0x8c6fa548u);
}

TEST(Gfc, InitDerivesTheFeistelShape) {
  Context c(gfc_init(kRange, kRounds, tavrinvpn::deployment::kGfcSeed));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->range, 500u);
  EXPECT_EQ(c->rounds, 6u);
  // For range 500 both sides are 23: 23×23 = 529 covers the range and 22×22 = 484 would not, which
  // is why later tests loop up to 529.
  EXPECT_EQ(c->a, 23u);
  EXPECT_EQ(c->b, 23u);
  // A zero range gives no context at all, so callers must check for null before use.
  EXPECT_EQ(gfc_init(0, kRounds, 1), nullptr);
}

TEST(Gfc, FeistelNetworkPermutesItsWholeSquareAndFeInvInvertsIt) {
  Context c(gfc_init(kRange, kRounds, tavrinvpn::deployment::kGfcSeed));
  std::vector<bool> seen(529, false);
  // Every cell of the 529-cell square must map to a distinct cell and come back through fe_inv;
  // the seen vector catches any collision.
  for (uint64_t m = 0; m < 529; ++m) {
    uint64_t e = fe(c.get(), m);
    ASSERT_LT(e, 529u);
    EXPECT_FALSE(seen[e]) << m;
    seen[e] = true;
    EXPECT_EQ(fe_inv(c.get(), e), m);
  }
}

TEST(Gfc, EncryptIsAPermutationOfTheRangeThatDecryptInverts) {
  Context c(gfc_init(kRange, kRounds, tavrinvpn::deployment::kGfcSeed));
  std::vector<bool> seen(kRange, false);
  size_t moved = 0;
  for (uint64_t x = 0; x < kRange; ++x) {
    uint64_t y = gfc_encrypt(c.get(), x);
    ASSERT_LT(y, kRange) << x;
    EXPECT_FALSE(seen[y]) << x;
    seen[y] = true;
    EXPECT_EQ(gfc_decrypt(c.get(), y), x);
    if (y != x) ++moved;
  }
  // More than half of the 500 values must move, so a permutation close to the identity fails.
  EXPECT_GT(moved, kRange / 2);
}

TEST(Gfc, BuiltInSeedEndsTheWalkForEveryValueOfTheSquareAndBeyond) {
  Context c(gfc_init(kRange, kRounds, tavrinvpn::deployment::kGfcSeed));
  // Values 500 to 528 lie outside the range but inside the square; with the built-in seed the walk
  // from each of them still ends in range.
  for (uint64_t v = 0; v < 529; ++v) {
    EXPECT_LT(gfc_encrypt(c.get(), v), kRange) << v;
    EXPECT_LT(gfc_decrypt(c.get(), v), kRange) << v;
  }
  // Inputs far beyond the square, such as UINT64_MAX and one million, still come back inside the
  // range.
  EXPECT_LT(gfc_decrypt(c.get(), UINT64_MAX), kRange);
  EXPECT_LT(gfc_encrypt(c.get(), 1000000), kRange);
}

TEST(Gfc, WalkIsBoundedWhenACycleNeverReturnsIntoTheRange) {
  // Seed 21 has a fixed point of the network above the range: an unbounded walk from it never
  // ends. The bounded walk gives the out-of-range marker instead.
  Context c(gfc_init(kRange, kRounds, 21));
  uint64_t fixed = 0;
  for (uint64_t v = kRange; v < 529; ++v) {
    // Scans the part of the square above the range for a value that the network maps to itself;
    // this seed must have one.
    if (fe(c.get(), v) == v) fixed = v;
  }
  ASSERT_NE(fixed, 0u);
  EXPECT_EQ(fe_inv(c.get(), fixed), fixed);
  // A walk that gives up returns the range itself, 500, which is one past the last valid value.
  EXPECT_EQ(gfc_encrypt(c.get(), fixed), kRange);
  EXPECT_EQ(gfc_decrypt(c.get(), fixed), kRange);
  // Values of the range are still fine with that seed.
  for (uint64_t x = 0; x < kRange; ++x) {
    EXPECT_EQ(gfc_decrypt(c.get(), gfc_encrypt(c.get(), x)), x);
  }
}

TEST(Gfc, DifferentSeedsGiveDifferentPermutations) {
  Context a(gfc_init(kRange, kRounds, 10));
  Context b(gfc_init(kRange, kRounds, 11));
  int same = 0;
  for (uint64_t x = 0; x < kRange; ++x) {
    if (gfc_encrypt(a.get(), x) == gfc_encrypt(b.get(), x)) ++same;
  }
  // Fewer than 20 of the 500 outputs may coincide between two neighbouring seeds.
  EXPECT_LT(same, 20);
}

}  // namespace
