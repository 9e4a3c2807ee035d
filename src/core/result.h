#pragma once
// Errors travel as values: every fallible function returns Result<T>, and TRY passes an
// error up in one word so the happy path of a caller reads straight down.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kx {

// What kind of failure an error is, for whoever decides on it (the page, a retry): the
// text is for people and may change, the code is the contract.
enum class ErrorCode : unsigned char { other, cancelled, unavailable, invalidInput, notFound, provider };

// The code's name on the bridge ("invalid_input").
[[nodiscard]] constexpr std::string_view errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::cancelled: return "cancelled";
    case ErrorCode::unavailable: return "unavailable";
    case ErrorCode::invalidInput: return "invalid_input";
    case ErrorCode::notFound: return "not_found";
    case ErrorCode::provider: return "provider";
    case ErrorCode::other: break;
  }
  return "other";
}

struct Error {
  std::string message;  // a lower-case phrase; a wrapped cause follows after ": "
  ErrorCode code = ErrorCode::other;

  // Prefixes context the way the messages of this system are written ("resolve x: cause");
  // the cause's code stays, since context does not change what kind of failure it was.
  [[nodiscard]] Error wrap(std::string_view context) const {
    return Error{fmt::format("{}: {}", context, message), code};
  }
};

// std::expected itself may be dropped silently (GCC 12 does not mark it), so the one
// fallible return type of this system is its own [[nodiscard]] type: an error can only
// be ignored on purpose.
template <typename T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;  // NOLINT(modernize-use-equals-default): inherits the constructors, defines none
};

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

[[nodiscard]] inline std::unexpected<Error> fail(ErrorCode code, std::string message) {
  return std::unexpected<Error>(Error{std::move(message), code});
}

template <typename... Args>
[[nodiscard]] std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args) {
  return fail(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
[[nodiscard]] std::unexpected<Error> failf(ErrorCode code, fmt::format_string<Args...> format, Args&&... args) {
  return fail(code, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace kx

// Evaluates a Result; on error returns it from the enclosing function, otherwise yields
// the value (GNU statement expression, which GCC and Clang both offer).
#define TRY(expr)                                              \
  ({                                                           \
    auto&& kx_try_result_ = (expr);                            \
    if (!kx_try_result_) return std::unexpected(std::move(kx_try_result_).error()); \
    std::move(kx_try_result_).value();                         \
  })

// TRY that puts context in front of the error on its way up ("context: cause"); the
// context is only evaluated when there is an error.
#define TRY_WITH(expr, context)                                \
  ({                                                           \
    auto&& kx_try_result_ = (expr);                            \
    if (!kx_try_result_) return std::unexpected(std::move(kx_try_result_).error().wrap(context)); \
    std::move(kx_try_result_).value();                         \
  })

// TRY for Result<void>, which has no value to yield.
#define TRY_VOID(expr)                                          \
  do {                                                          \
    auto&& kx_try_result_ = (expr);                             \
    if (!kx_try_result_) return std::unexpected(std::move(kx_try_result_).error()); \
  } while (0)
