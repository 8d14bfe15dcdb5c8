/*
 * Pins how the typed readers and validators treat each kind of JSON value in one shared object.
 * The Get readers return the value or the given default and never fail. The Is...OK validators
 * report success and write their output only when they accept. The fixture mixes exact integers,
 * fractions, numbers beyond int and int64, strings, null, booleans, an array and an object.
 */
#include "json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tavrinvpn {
namespace {

// Invalid JSON gives an empty object rather than an error, because fromJson then returns a null
// document.
QJsonObject Parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

const QJsonObject kFields = Parse(R"({
  "zero": 0, "minus": -1, "int": 3.0, "frac": 2.5, "neg_frac": -7.9, "pos_frac": 7.9,
  "big": 1e20, "huge": 1e300, "over_int": 3000000000, "ms": 1559041199281,
  "str": "7", "empty": "", "blank": " ", "null": null, "t": true, "f": false,
  "arr": [1], "obj": {}, "two63": 9223372036854775808, "min63": -9223372036854775808
})");

TEST(JsonFields, IntReaderTakesOnlyExactInts) {
  EXPECT_EQ(GetIntFromQJsonObject(kFields, "int", 9), 3);
  EXPECT_EQ(GetIntFromQJsonObject(kFields, "minus", 9), -1);
  // A fraction, 3000000000 (above the int maximum 2147483647), 1e20, non-numbers and a missing key
  // all give the default 9.
  for (const char* key : {"frac", "t", "str", "null", "arr", "over_int", "big", "absent"}) {
    EXPECT_EQ(GetIntFromQJsonObject(kFields, key, 9), 9) << key;
  }
}

TEST(JsonFields, LlongReaderTruncatesAndRefusesOutOfRange) {
  EXPECT_EQ(GetLlongFromQJsonObject(kFields, "ms", 5), 1559041199281LL);
  // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7.
  EXPECT_EQ(GetLlongFromQJsonObject(kFields, "pos_frac", 5), 7);
  EXPECT_EQ(GetLlongFromQJsonObject(kFields, "neg_frac", 5), -7);
  // -2^63 fits int64 exactly and is accepted, while 2^63 under two63 is one past the maximum and
  // falls back to the default.
  EXPECT_EQ(GetLlongFromQJsonObject(kFields, "min63", 5), INT64_MIN);
  for (const char* key : {"big", "huge", "two63", "str", "null", "t", "absent"}) {
    EXPECT_EQ(GetLlongFromQJsonObject(kFields, key, 5), 5) << key;
  }
}

TEST(JsonFields, StrAndBoolReadersNeedTheirType) {
  EXPECT_EQ(GetStrFromQJsonObject(kFields, "empty", "default"), "");
  EXPECT_EQ(GetStrFromQJsonObject(kFields, "str", "default"), "7");
  EXPECT_EQ(GetStrFromQJsonObject(kFields, "int", "default"), "default");
  EXPECT_EQ(GetStrFromQJsonObject(kFields, "absent", "default"), "default");
  EXPECT_TRUE(GetBoolFromQJsonObject(kFields, "t", false));
  EXPECT_FALSE(GetBoolFromQJsonObject(kFields, "f", true));
  // A number read by the bool reader gives the default, here true.
  EXPECT_TRUE(GetBoolFromQJsonObject(kFields, "int", true));
}

TEST(JsonFields, IntValidatorsAcceptNumbersByTheirRule) {
  struct Case {
    const char* key;
    bool ok;
    int out;
    bool ok_can_be_0;
    int out_can_be_0;
  };
  // The CanBe0 form accepts zero, 2.5 and 3000000000 and writes 0 for them. The plain form refuses
  // them and leaves the output at 42. Both refuse non-numbers.
  const Case cases[] = {
      {"minus", true, -1, true, -1},    {"int", true, 3, true, 3},
      {"zero", false, 42, true, 0},     {"frac", false, 42, true, 0},
      {"over_int", false, 42, true, 0}, {"str", false, 42, false, 42},
      {"null", false, 42, false, 42},   {"t", false, 42, false, 42},
      {"absent", false, 42, false, 42},
  };
  for (const Case& c : cases) {
    int out = 42;
    EXPECT_EQ(IsIntValueOK(kFields, c.key, out), c.ok) << c.key;
    EXPECT_EQ(out, c.out) << c.key;
    out = 42;
    EXPECT_EQ(IsIntValueOKCanBe0(kFields, c.key, out), c.ok_can_be_0) << c.key;
    EXPECT_EQ(out, c.out_can_be_0) << c.key;
  }
}

TEST(JsonFields, StrAndBoolValidatorsKeepOutputWhenRefusing) {
  std::string s = "kept";
  // An empty string is refused but a single space is accepted, so only emptiness is checked, not
  // blankness.
  EXPECT_FALSE(IsStrValueOK(kFields, "empty", s));
  EXPECT_FALSE(IsStrValueOK(kFields, "int", s));
  EXPECT_FALSE(IsStrValueOK(kFields, "null", s));
  EXPECT_EQ(s, "kept");
  EXPECT_TRUE(IsStrValueOK(kFields, "blank", s));
  EXPECT_EQ(s, " ");

  bool b = true;
  EXPECT_FALSE(IsBoolValueOK(kFields, "int", b));
  EXPECT_FALSE(IsBoolValueOK(kFields, "str", b));
  EXPECT_FALSE(IsBoolValueOK(kFields, "null", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(IsBoolValueOK(kFields, "f", b));
  EXPECT_FALSE(b);
}

}  // namespace
}  // namespace tavrinvpn
