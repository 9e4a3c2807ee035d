#pragma once
// A service's page-callable methods, declared once as a list in the service
// (`static constexpr auto pageMethods()`): the method table binds that list, and the
// page's typed call functions are written from the same list (tools/bridgegen), so a
// method the page calls exists with the arguments the page passes, or the page's build
// fails.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/method_table.h"
#include "core/ts_types.h"

namespace kx {

// `name` answered by the service's member function `fn`.
template <typename Fn>
struct PageMethod {
  std::string_view name;
  Fn fn;
};

// `name` answered by `fn` of one of the service's members (`GenAIService::omni_`).
template <typename Member, typename Fn>
struct PageMethodOf {
  std::string_view name;
  Member member;
  Fn fn;
};

template <typename Fn>
PageMethod(std::string_view, Fn) -> PageMethod<Fn>;
template <typename Member, typename Fn>
PageMethodOf(std::string_view, Member, Fn) -> PageMethodOf<Member, Fn>;

// A service class that lists its page methods and its page name ("VideoService").
template <typename S>
concept PageService = requires {
  { S::kPageName } -> std::convertible_to<std::string_view>;
  S::pageMethods();
};

template <PageService S>
void bindPageMethods(MethodTable& methods, S* service) {
  std::string serviceName(S::kPageName);
  std::apply(
      [&](const auto&... method) {
        auto bindOne = [&]<typename M>(const M& m) {
          if constexpr (requires { m.member; }) methods.bind(serviceName, std::string(m.name), &(service->*m.member), m.fn);
          else methods.bind(serviceName, std::string(m.name), service, m.fn);
        };
        (bindOne(method), ...);
      },
      S::pageMethods());
}

// A method as the page sees it: its argument types and its result type in TypeScript.
struct MethodSignature {
  std::string name;
  std::vector<std::string> args;
  std::string result;
};

namespace detail {
template <typename Fn>
struct MemberFunction;
template <typename Obj, typename R, typename... A>
struct MemberFunction<R (Obj::*)(A...)> {
  static MethodSignature describe(std::string_view name, TsTypes& types) {
    return {std::string(name), {types.of<std::decay_t<A>>()...}, types.resultOf<R>()};
  }
};
}  // namespace detail

template <PageService S>
std::vector<MethodSignature> describePageMethods(TsTypes& types) {
  std::vector<MethodSignature> out;
  std::apply(
      [&](const auto&... method) {
        (out.push_back(detail::MemberFunction<std::decay_t<decltype(method.fn)>>::describe(method.name, types)), ...);
      },
      S::pageMethods());
  return out;
}

}  // namespace kx
