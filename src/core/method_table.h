#pragma once
// The page-callable methods of every service, addressed as Service.Method with positional
// JSON arguments. Bindings are typed: arguments decode with nlohmann from_json (numbers
// exactly, see readNumber), results encode with to_json, so a wrong call is refused before
// it reaches the service.

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx {

class MethodTable {
 public:
  using Handler = std::function<Result<OrderedJson>(const Json& args)>;

  void add(const std::string& service, const std::string& method, Handler handler);

  // Binds a member function returning Result<R> or a plain value.
  template <typename Obj, typename R, typename... A>
  void bind(const std::string& service, const std::string& method, Obj* obj, R (Obj::*fn)(A...)) {
    std::string qualified = service + "." + method;
    add(service, method,
        [obj, fn, qualified](const Json& args) -> Result<OrderedJson> {
          auto decoded = decodeArgs<std::decay_t<A>...>(qualified, args, std::index_sequence_for<A...>{});
          if (!decoded) return std::unexpected(decoded.error());
          return encode(std::apply([&](auto&&... a) -> R { return (obj->*fn)(std::move(a)...); },
                                   std::move(*decoded)));
        });
  }

  // Looks the method up and runs it on the calling thread. Never throws: an exception
  // escaping a method is logged with "[PANIC]" and answered as an error. Text holding a NUL
  // anywhere in the arguments is refused for every method: the system's calls end a path
  // at the first NUL, so "/a.png\0/../.." would be checked as one file and opened as another.
  [[nodiscard]] Result<OrderedJson> call(const std::string& service, const std::string& method,
                                         const Json& args) const;

  [[nodiscard]] bool has(const std::string& service, const std::string& method) const;
  // "Service.Method" of every method, in order.
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  template <typename... T, size_t... I>
  static Result<std::tuple<T...>> decodeArgs(const std::string& qualified, const Json& args,
                                             std::index_sequence<I...>) {
    if (!args.is_array()) return failf(ErrorCode::invalidInput, "invalid arguments for {}: arguments must be a list", qualified);
    if (args.size() != sizeof...(T)) {
      return failf(ErrorCode::invalidInput, "invalid arguments for {}: expected {} argument{}, got {}", qualified, sizeof...(T),
                   sizeof...(T) == 1 ? "" : "s", args.size());
    }
    std::tuple<T...> values;
    std::string problem;
    [[maybe_unused]] auto decodeOne = [&]<size_t K>(std::integral_constant<size_t, K>) {
      if (!problem.empty()) return;
      using Arg = std::tuple_element_t<K, std::tuple<T...>>;
      try {
        if constexpr (StrictNumber<Arg>) {
          auto number = readNumber<Arg>(args[K]);
          if (!number) {
            problem = fmt::format("invalid arguments for {}: argument {} {}", qualified, K + 1, number.error().message);
            return;
          }
          std::get<K>(values) = *number;
        } else {
          std::get<K>(values) = args[K].template get<Arg>();
        }
      } catch (const Json::exception& e) {
        problem = fmt::format("invalid arguments for {}: argument {}: {}", qualified, K + 1, plainMessage(e));
      }
    };
    (decodeOne(std::integral_constant<size_t, I>{}), ...);
    if (!problem.empty()) return fail(ErrorCode::invalidInput, problem);
    return values;
  }

  template <typename R>
  static Result<OrderedJson> encode(R&& value) {
    using V = std::decay_t<R>;
    if constexpr (std::is_same_v<V, Result<void>>) {
      if (!value) return std::unexpected(value.error());
      return OrderedJson(nullptr);
    } else if constexpr (requires {
                           typename V::error_type;
                           requires std::is_same_v<typename V::error_type, Error>;
                         }) {
      if (!value) return std::unexpected(value.error());
      return OrderedJson(std::move(*value));
    } else {
      return OrderedJson(std::forward<R>(value));
    }
  }

  // nlohmann prefixes its messages with "[json.exception.type_error.302] "; the page
  // gets only the readable part.
  static std::string plainMessage(const Json::exception& e);

  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace kx
