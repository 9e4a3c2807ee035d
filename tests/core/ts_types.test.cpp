// The page's types are read from the C++ ones: each case is a type a bridge method or an
// event uses, and the TypeScript the page is checked against.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_values.h"
#include "core/page_methods.h"
#include "core/ts_types.h"

namespace kx {
namespace {

struct Spot {
  int x = 0;
  KX_JSON_RECORD(Spot, x)
};

// Puts the optional and list fields through different wire rules, so that one record shows how
// each combination is declared.
struct Drawing {
  std::string title;
  std::optional<double> seconds;
  std::optional<Spot> focus;
  std::vector<Spot> spots;
  std::vector<std::string> notes;
  std::optional<std::map<std::string, std::string>> labels;
  std::string caption;
  // Both rules name fields in one string, separated by spaces. Of the optionals, seconds and
  // labels are listed here and become "seconds?" and "labels?", while focus is not and becomes
  // "Spot | null". Of the lists, notes becomes "string[] | null" and spots stays a plain "Spot[]".
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "seconds labels caption", .nullWhenEmpty = "notes"};
  KX_JSON_RECORD(Drawing, title, seconds, focus, spots, notes, labels, caption)
};

namespace elsewhere {
// Shares its bare name with the other Spot but not its fields, so one declaration could not serve
// both.
struct Spot {
  std::string name;
  KX_JSON_RECORD(Spot, name)
};
}  // namespace elsewhere

TEST(TsTypes, ExpressionsForEachKindOfValue) {
  TsTypes types;
  EXPECT_EQ(types.of<bool>(), "boolean");
  EXPECT_EQ(types.of<int>(), "number");
  EXPECT_EQ(types.of<long long>(), "number");
  EXPECT_EQ(types.of<double>(), "number");
  EXPECT_EQ(types.of<JsonNumber>(), "number");
  EXPECT_EQ(types.of<std::string>(), "string");
  EXPECT_EQ(types.of<std::vector<std::string>>(), "string[]");
  EXPECT_EQ((types.of<std::map<std::string, bool>>()), "Record<string, boolean>");
  EXPECT_EQ(types.of<Json>(), "unknown");  // JSON written by hand has no field list
  // resultOf looks through Result to the value inside; a Result without a value reaches the page
  // as null.
  EXPECT_EQ(types.resultOf<Result<void>>(), "null");
  EXPECT_EQ(types.resultOf<Result<std::vector<double>>>(), "number[]");
  EXPECT_EQ(types.resultOf<bool>(), "boolean");
  // None of the types above is a record, so nothing has been declared.
  EXPECT_EQ(types.declarations(), "");
}

TEST(TsTypes, RecordsAreDeclaredOnceWithTheirWireForms) {
  TsTypes types;
  // Drawing is met twice, first as a list element and then by itself, yet the text below holds one
  // declaration of it.
  EXPECT_EQ(types.of<std::vector<Drawing>>(), "Drawing[]");
  EXPECT_EQ(types.of<Drawing>(), "Drawing");
  EXPECT_EQ(types.declarations(),
            "export type Spot = {\n  x: number;\n};\n"
            "export type Drawing = {\n"
            "  title: string;\n"
            "  seconds?: number;\n"
            "  focus: Spot | null;\n"
            "  spots: Spot[];\n"
            "  notes: string[] | null;\n"
            "  labels?: Record<string, string>;\n"
            "  caption?: string;\n"
            "};\n")
      << "a record is declared after the records it uses, in the order first met";
  EXPECT_TRUE(types.problems().empty());

  (void)types.of<elsewhere::Spot>();
  // The clash is noted in problems() when the second type is asked for, so a caller has to look
  // there after collecting its types.
  EXPECT_EQ(types.problems(), std::vector<std::string>{"two different records are named Spot"});
}

// A small service in the shape the binder expects: a page name, and a pageMethods() tuple that
// pairs each name with a member pointer. Both binding and description read that tuple, so a method
// left out of it is neither callable nor described.
struct Sketchbook {
  static constexpr std::string_view kPageName = "Sketchbook";
  Result<Drawing> Draw(std::string title, int count) { return Drawing{.title = title + std::to_string(count)}; }
  Result<void> Clear() { return {}; }
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"Draw", &Sketchbook::Draw}, PageMethod{"Clear", &Sketchbook::Clear}};
  }
};

TEST(PageMethods, OneListBindsTheMethodsAndDescribesThem) {
  // Bound by address below, so it has to outlive the calls made through the table.
  Sketchbook calculator;
  MethodTable methods;
  bindPageMethods(methods, &calculator);
  // The table gives its names in sorted order, with Clear first, while describePageMethods further
  // down keeps the order of the tuple, with Draw first.
  EXPECT_EQ(methods.names(), (std::vector<std::string>{"Sketchbook.Clear", "Sketchbook.Draw"}));
  // The JSON arguments are converted to the C++ parameter types: "t" and 2 become a string and an
  // int, and Draw joins them to "t2".
  auto drawn = methods.call("Sketchbook", "Draw", Json::array({"t", 2}));
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ((*drawn)["title"], "t2");

  TsTypes types;
  auto signatures = describePageMethods<Sketchbook>(types);
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[0].name, "Draw");
  EXPECT_EQ(signatures[0].args, (std::vector<std::string>{"string", "number"}));
  EXPECT_EQ(signatures[0].result, "Drawing");
  EXPECT_EQ(signatures[1].name, "Clear");
  EXPECT_TRUE(signatures[1].args.empty());
  EXPECT_EQ(signatures[1].result, "null");
}

}  // namespace
}  // namespace kx
