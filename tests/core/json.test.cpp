#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/json_values.h"

namespace kx {
namespace {

std::string nestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nestedObjects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  text.append(depth, '}');
  return text;
}

TEST(ParseJsonLimited, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
  struct Case {
    std::string name, text, error;  // error empty: parsed
  };
  for (const auto& c : std::vector<Case>{
           {"64 arrays", nestedArrays(64), ""},
           {"65 arrays", nestedArrays(65), "nested deeper than 64 levels"},
           {"64 objects", nestedObjects(64), ""},
           {"65 objects", nestedObjects(65), "nested deeper than 64 levels"},
           // Deep enough to overflow the stack of a recursive copy, print or destruction.
           {"100,000 arrays", nestedArrays(100'000), "nested deeper than 64 levels"},
           {"100,000 objects", nestedObjects(100'000), "nested deeper than 64 levels"},
           {"100,000 unclosed arrays", std::string(100'000, '['), "nested deeper than 64 levels"},
           {"deep inside a wide document", R"({"args":[1,"x",)" + nestedArrays(1000) + "]}",
            "nested deeper than 64 levels"},
           {"brackets inside text", R"({"s":")" + std::string(1000, '[') + R"("})", ""},
           {"not JSON", R"({"a":)", "not valid JSON"},
           {"empty", "", "not valid JSON"},
       }) {
    auto parsed = parseJsonLimited(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().message;
      EXPECT_EQ(*parsed, Json::parse(c.text)) << c.name;
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error().message, c.error) << c.name;
    }
  }
}

// Each value read as every kind of number a method takes; "" means it reads unchanged.
TEST(ReadNumber, TakesOnlyIntegersInRangeAndOnlyNumbers) {
  struct Case {
    std::string json, asInt, asUnsigned, asInt64, asDouble;
  };
  const std::string intRange = "must be an integer from -2147483648 to 2147483647";
  const std::string unsignedRange = "must be an integer from 0 to 4294967295";
  const std::string int64Range = "must be an integer from -9223372036854775808 to 9223372036854775807";
  const std::string notInteger = "must be an integer";
  for (const auto& c : std::vector<Case>{
           {"7", "", "", "", ""},
           {"-1", "", unsignedRange, "", ""},
           {"0", "", "", "", ""},
           {"2147483647", "", "", "", ""},
           {"2147483648", intRange, "", "", ""},
           {"-2147483649", intRange, unsignedRange, "", ""},
           {"4294967297", intRange, unsignedRange, "", ""},
           {"9223372036854775808", intRange, unsignedRange, int64Range, ""},
           {"1.5", notInteger, notInteger, notInteger, ""},
           {"2.0", notInteger, notInteger, notInteger, ""},
           {"1e300", notInteger, notInteger, notInteger, ""},
           {"true", notInteger, notInteger, notInteger, "must be a number"},
           {"false", notInteger, notInteger, notInteger, "must be a number"},
           {"null", notInteger, notInteger, notInteger, "must be a number"},
           {R"("3")", notInteger, notInteger, notInteger, "must be a number"},
           {"[3]", notInteger, notInteger, notInteger, "must be a number"},
       }) {
    Json value = Json::parse(c.json);
    auto expect = [&](const auto& read, const std::string& error, const char* type) {
      if (error.empty()) {
        ASSERT_TRUE(read) << c.json << " as " << type << ": " << read.error().message;
        EXPECT_EQ(Json(*read), value) << c.json << " as " << type;
      } else {
        ASSERT_FALSE(read) << c.json << " as " << type;
        EXPECT_EQ(read.error().message, error) << c.json << " as " << type;
      }
    };
    expect(readNumber<int>(value), c.asInt, "int");
    expect(readNumber<unsigned>(value), c.asUnsigned, "unsigned");
    expect(readNumber<int64_t>(value), c.asInt64, "int64");
    expect(readNumber<double>(value), c.asDouble, "double");
  }
}

struct Record {
  std::string name = "default";
  int count = 5;
  unsigned size = 6;
  long long total = 7;
  double share = 0.5;
  bool on = false;
  KX_JSON_RECORD(Record, name, count, size, total, share, on)
};

TEST(JsonRecord, NumberFieldsAreStrictAndMissingKeysKeepDefaults) {
  Record read = Json::parse(R"({"count":-3,"share":2})").get<Record>();
  EXPECT_EQ(read.name, "default");
  EXPECT_EQ(read.count, -3);
  EXPECT_EQ(read.size, 6u);
  EXPECT_EQ(read.share, 2.0);

  struct Case {
    std::string json, error;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"count":1.5})", "count must be an integer"},
           {R"({"count":true})", "count must be an integer"},
           {R"({"count":4294967297})", "count must be an integer from -2147483648 to 2147483647"},
           {R"({"size":-1})", "size must be an integer from 0 to 4294967295"},
           {R"({"total":1e300})", "total must be an integer"},
           {R"({"share":true})", "share must be a number"},
           {R"({"on":1})", "type must be boolean, but is number"},
           {R"([1])", "type must be object, but is array"},
       }) {
    try {
      (void)Json::parse(c.json).get<Record>();
      ADD_FAILURE() << c.json << " was read";
    } catch (const Json::type_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.json << ": " << e.what();
    }
  }
}

// What the page receives for the values whose JSON form is part of the protocol: an
// optional field left out when empty is absent, an unset optional is null, a list written
// as null when empty is null, and a JsonNumber keeps integer or fraction as it was given.
struct Wire {
  std::optional<double> seconds;
  std::optional<std::string> target;
  std::vector<std::string> searched;
  JsonNumber percent;
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "seconds", .nullWhenEmpty = "searched"};
  KX_JSON_RECORD(Wire, seconds, target, searched, percent)
};

TEST(JsonRecord, WireFormsRoundTrip) {
  struct Case {
    Wire value;
    const char* json;
  };
  for (const auto& c : std::vector<Case>{
           {Wire{}, R"({"target":null,"searched":null,"percent":0.0})"},
           {Wire{.seconds = 1.5, .target = "zone", .searched = {"/a"}, .percent = 100},
            R"({"seconds":1.5,"target":"zone","searched":["/a"],"percent":100})"},
           {Wire{.percent = 42.5}, R"({"target":null,"searched":null,"percent":42.5})"},
           {Wire{.percent = JsonNumber::wholeAsInteger(40.0)}, R"({"target":null,"searched":null,"percent":40})"},
           {Wire{.percent = 40.0}, R"({"target":null,"searched":null,"percent":40.0})"},
       }) {
    OrderedJson written = c.value;
    EXPECT_EQ(written.dump(), c.json);
    Wire read = written.get<Wire>();
    EXPECT_EQ(read.seconds, c.value.seconds) << c.json;
    EXPECT_EQ(read.target, c.value.target) << c.json;
    EXPECT_EQ(read.searched, c.value.searched) << c.json;
    EXPECT_EQ(OrderedJson(read).dump(), c.json) << "read back and written again";
  }
  // An optional field is read by its type's own reader, which refuses without naming the key.
  EXPECT_THROW((void)Json::parse(R"({"seconds":"soon"})").get<Wire>(), Json::type_error);
}

}  // namespace
}  // namespace kx
