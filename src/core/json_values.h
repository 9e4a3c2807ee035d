#pragma once
// Values whose JSON form is part of what the page has always received, beyond what a
// plain C++ type writes.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"

namespace kx {

// A number written the way it was given: an integer as an integer, a fraction as a
// fraction. Progress tables step in whole percents and send them as integers ("100"),
// a measured share goes as a double ("50.0"); both readers on the page see a number.
class JsonNumber {
 public:
  JsonNumber() = default;
  JsonNumber(double value) : value_(value) {}  // NOLINT: reads as the number it holds
  JsonNumber(int value) : value_(value), integer_(true) {}  // NOLINT
  // Whole values become integers; the generation events' percent is sent that way.
  static JsonNumber wholeAsInteger(double value) {
    JsonNumber n(value);
    n.integer_ = value == std::trunc(value) && std::abs(value) < 1e15;
    return n;
  }
  operator double() const { return value_; }  // NOLINT

  template <typename J>
  friend void to_json(J& j, const JsonNumber& n) {
    if (n.integer_) j = static_cast<std::int64_t>(n.value_);
    else j = n.value_;
  }
  template <typename J>
  friend void from_json(const J& j, JsonNumber& n) {
    auto value = readNumber<double>(j);
    if (!value) refuseJson(value.error().message);
    n = JsonNumber::wholeAsInteger(*value);
    n.integer_ = j.is_number_integer();
  }

 private:
  double value_ = 0;
  bool integer_ = false;
};

}  // namespace kx
