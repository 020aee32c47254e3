// The shared JSON reading: whatever a file holds, the answer is a value or one short line that says
// where and why, never a crash, an exception of the JSON library or a megabyte of message.

#include "game/common/JsonRead.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using mb::game::JsonLimits;
using nlohmann::json;

// Joined with append: g++ 12 warns falsely (-Wrestrict) on a literal + std::string.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

// Gives `depth` opening brackets followed by as many closing ones, so nested(3) is "[[[]]]". The
// text is valid JSON at any depth above zero, which means only the depth limit can refuse it.
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// One refused text and a fragment its message must contain. PrintTo writes only the name, because
// the default output of a failing case could otherwise hold a text of a megabyte.
struct BadText {
    const char* name;
    std::string text;
    const char* says;  // the problem, place included
    friend void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }
};

class BadJson : public ::testing::TestWithParam<BadText> {};

// parseJson hands the problem back as a string, and an empty string means success. The checks on
// length, line breaks and the library's tag apply to every case, so a message that echoes a long
// input uncut fails here even when its place is right.
TEST_P(BadJson, IsOneShortLineWithThePlace) {
    json out;
    const std::string problem = mb::game::parseJson(GetParam().text, out);
    EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
    EXPECT_LT(problem.size(), 150u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_EQ(problem.find("json.exception"), std::string::npos) << "the library's tag stays out: " << problem;
}

// The places count from 1 and point at the first character that breaks a rule. In DeepObjects the
// opening `{"a":` fills columns 1 to 5 and is level 1, so level 65 is the 64th of the following
// braces, at column 5 + 64 = 69. In LongText the opening quote of the value stands at column 15,
// and that quote is the place reported, not the byte where the limit is passed. TooBig is one byte
// over 1024 * 1024 and is reported by size, with no line or column expected.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadJson,
    ::testing::Values(
        BadText{"DeepNesting", nested(100000), "line 1, column 65: nested deeper than 64 levels"},
        BadText{"DeepObjects", cat({"{\"a\":", std::string(70, '{')}), "line 1, column 69: nested deeper than 64"},
        BadText{"NumberOverflow", "{\n  \"timer\": 1e999\n}", "line 2, column 12: the number 1e999 is too large"},
        BadText{"LongIntegerOverflow", cat({"[", std::string(400, '9'), "]"}), "line 1, column 2: the number 9999"},
        BadText{"LongText", cat({"{\"objective\": \"", std::string(5000, 'x'), "\"}"}),
                "line 1, column 15: a text of 5000 bytes; at most 4096 are allowed"},
        BadText{"LongKey", cat({"{\"", std::string(5000, 'k'), "\": 1}"}), "line 1, column 2: a text of 5000"},
        BadText{"Syntax", "{\n  \"a\": 1,,\n}", "line 2, column 10: not valid JSON: syntax error"},
        BadText{"Empty", "", "line 1, column 1: not valid JSON"},
        BadText{"LongBadToken", cat({"[", std::string(100000, 'x'), "]"}), "line 1, column 2: not valid JSON"},
        BadText{"TooBig", std::string(1024 * 1024 + 1, ' '), "is 1048577 bytes; at most 1048576 are allowed"}),
    [](const auto& p) { return std::string(p.param.name); });

// The limits are inclusive: depth 64 and a text of 4096 bytes still pass.
TEST(JsonRead, AcceptsWhatIsWithinTheLimitsAndTheLimitsCanBeSet) {
    json out;
    EXPECT_EQ(mb::game::parseJson(nested(64), out), "");
    // A number too small for a double, such as -2.5e-400, is accepted, while one too large, such
    // as 1e999, is an error.
    EXPECT_EQ(mb::game::parseJson(cat({"{\"t\": \"", std::string(4096, 'x'), "\", \"n\": [1e308, -2.5e-400]}"}), out), "");
    EXPECT_EQ(out["n"][0].get<double>(), 1e308);
    // Brackets and escapes inside texts are not structure.
    EXPECT_EQ(mb::game::parseJson(cat({"[\"", std::string(100, '['), "\\\"[\"]"}), out), "");

    // The fields are the total bytes, the depth and the bytes of one text, in that order. Each
    // text below breaks one of them: four brackets against 3, nine digits against 8, and 66 bytes
    // against 64.
    const JsonLimits tight{64, 3, 8};
    EXPECT_NE(mb::game::parseJson("[[[[1]]]]", out, tight).find("nested deeper than 3"), std::string::npos);
    EXPECT_NE(mb::game::parseJson("[\"123456789\"]", out, tight).find("at most 8"), std::string::npos);
    // Leading blanks count towards the size, although the value itself is a single digit.
    EXPECT_NE(mb::game::parseJson(cat({std::string(65, ' '), "1"}), out, tight).find("at most 64 are allowed"),
              std::string::npos);
}

TEST(JsonRead, ExcerptsStayShortForAnySizeOfValue) {
    json big = json::array();
    for (int i = 0; i < 500000; ++i) big.push_back(i);
    const std::string e = mb::game::jsonExcerpt(big);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(e.rfind("[0,1,2,3,", 0), 0u) << e;
    // The bound leaves room for 40 bytes of the value and the three dots.
    EXPECT_LE(e.size(), 43u) << e;
    EXPECT_EQ(e.substr(e.size() - 3), "...");
    EXPECT_EQ(mb::game::jsonExcerpt(json::parse("[30,10]")), "[30,10]");
    EXPECT_EQ(mb::game::jsonExcerpt(json::parse("{\"a\":[1,{\"b\":\"c\"}]}")), "{\"a\":[1,{\"b\":\"c\"}]}");
    // A cut never splits a character, and a text's own line breaks stay escaped.
    const std::string quoted = mb::game::quotedExcerpt(cat({std::string(39, 'a'), "\xC3\xA9zzz\nzz"}));
    // The two-byte character takes bytes 40 and 41, so a cut after 40 would halve it. The excerpt
    // backs up to the 39 whole characters before it.
    EXPECT_EQ(quoted, cat({"\"", std::string(39, 'a'), "...\""}));
    EXPECT_EQ(mb::game::quotedExcerpt("two\nlines"), "\"two\\nlines\"");
}

TEST(JsonRead, FilesAreCheckedForSizeBeforeTheyAreRead) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "mb_jsonread";
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before they are read. This one is valid JSON of 1 + 2000 + 1 = 2002
        // bytes, leaving its size as the only reason to refuse it.
        std::ofstream(dir / "big.json") << "[" << std::string(2000, ' ') << "]";
        std::ofstream(dir / "ok.json") << "{\"a\": [1, 2]}";
    }
    json out;
    EXPECT_EQ(mb::game::readJsonFile(dir / "big.json", out, JsonLimits{1000, 64, 100}),
              "is 2002 bytes; at most 1000 are allowed");
    EXPECT_EQ(mb::game::readJsonFile(dir / "ok.json", out), "");
    EXPECT_EQ(out["a"][1], 2);
    EXPECT_EQ(mb::game::readJsonFile(dir / "missing.json", out), "does not exist");
    EXPECT_EQ(mb::game::readJsonFile(dir, out), "is not a file");
    // This device never reaches an end, so it has to be turned away by its kind before any attempt
    // to read it whole.
    EXPECT_EQ(mb::game::readJsonFile("/dev/zero", out), "is not a file");
    std::filesystem::remove_all(dir);
}

}  // namespace
