// The levels and city readers under a mutation fuzzer, in process: the shipped files and the hostile
// ones (deep nesting, numbers too large, huge lists, sizes past the limits) are the seeds; each round
// mutates one and reads it. Whatever comes in, a reader returns a value or throws its own error with
// one short line naming the file, never anything else, and never crashes (the sanitizer build runs
// this too). Bounded by rounds and by time so CI stays quick; MB_FUZZ_SECONDS and MB_FUZZ_SEED run it
// longer or elsewhere.

#include "game/support/GameTestSupport.h"
#include "game/scenes/GameScenes.h"
#include "game/world/CityLayout.h"
#include "game/world/LevelData.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readAsset(const char* name) {
    std::ifstream in(mbtest::assetDir() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `text` with the first `what` replaced by `with`.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

std::vector<std::string> seeds(const std::string& shipped, const char* numberField, const char* listField) {
    const std::string number = std::string("\"") + numberField + "\": ";
    const std::string list = std::string("\"") + listField + "\": [";
    return {
        shipped,
        replaced(shipped, number, number + repeated("[", 100000) + repeated("]", 100000) + ", \"x\": "),
        replaced(shipped, number, number + "1e999, \"x\": "),
        replaced(shipped, number, number + "[" + repeated("1,", 20000) + "1], \"x\": "),
        replaced(shipped, list, list + repeated("{\"kind\": \"coin\", \"at\": [0, 0, 0]}, ", 2000)),
        replaced(shipped, list, list + repeated("{\"at\": [0, 0]}, ", 2000)),
        "",
        "{",
        repeated("{\"a\":", 70),
        std::string("\"").append(5000, 'x').append("\""),
    };
}

// One random change: JSON's own characters are likelier than others, so the parser gets past the
// first bracket often enough to reach the readers' checks.
void mutate(std::string& text, std::mt19937& rng) {
    static const std::string alphabet = "[]{}\",:-.0123456789eE truefalsnl\\";
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const size_t at = pick(text.size() + 1);
    switch (pick(7)) {
        case 0:  // change one byte
            if (!text.empty()) text[std::min(at, text.size() - 1)] = alphabet[pick(alphabet.size())];
            break;
        case 1:  // insert one byte
            text.insert(at, 1, alphabet[pick(alphabet.size())]);
            break;
        case 2:  // delete a span
            text.erase(at, pick(16) + 1);
            break;
        case 3: {  // copy a span elsewhere
            if (text.empty()) break;
            const size_t from = pick(text.size());
            const std::string span = text.substr(from, pick(200) + 1);
            text.insert(pick(text.size() + 1), span);
            break;
        }
        case 4:  // a run of nesting
            text.insert(at, pick(100) + 1, pick(2) ? '[' : '{');
            break;
        case 5:  // a number at the edge
            text.insert(at, pick(2) ? "1e308" : (pick(2) ? "-2147483649" : "99999999999999999999"));
            break;
        default:  // cut short
            text.resize(at);
            break;
    }
}

// Reads `text` and returns "" when the reader kept to its contract, else what went wrong.
template <class Error>
std::string contractBroken(const std::function<void(const std::string&)>& read, const std::string& text,
                           const std::string& source) {
    try {
        read(text);
        return {};
    } catch (const Error& e) {
        const std::string what = e.what();
        if (what.rfind(source + ": ", 0) != 0) return "the message does not start with the file: " + what.substr(0, 300);
        if (what.find('\n') != std::string::npos) return "the message spans lines: " + what.substr(0, 300);
        if (what.size() >= 200) return "the message is " + std::to_string(what.size()) + " characters: " + what.substr(0, 300);
        return {};
    } catch (const std::exception& e) {
        return std::string("another exception: ") + e.what();
    }
}

int fuzzSeconds() {
    const char* env = std::getenv("MB_FUZZ_SECONDS");
    return env ? std::max(1, std::atoi(env)) : 3;
}

unsigned fuzzSeed() {
    const char* env = std::getenv("MB_FUZZ_SEED");
    return env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20261226u;
}

template <class Error>
void fuzz(const std::vector<std::string>& corpus, const std::function<void(const std::string&)>& read,
          const std::string& source) {
    std::mt19937 rng(fuzzSeed());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(fuzzSeconds());
    int rounds = 0;
    for (; rounds < 20000 && std::chrono::steady_clock::now() < end; ++rounds) {
        std::string text = corpus[rng() % corpus.size()];
        for (int n = static_cast<int>(rng() % 4) + 1; n > 0; --n) mutate(text, rng);
        if (const std::string broken = contractBroken<Error>(read, text, source); !broken.empty()) {
            const auto keep = std::filesystem::path(::testing::TempDir()) / ("fuzz-" + source);
            std::ofstream(keep, std::ios::binary) << text;
            FAIL() << broken << "\n(round " << rounds << ", seed " << fuzzSeed() << "; the input is in " << keep << ")";
        }
    }
    // Every seed as it is, too: the hostile ones must be refused cleanly without any mutation.
    for (const std::string& seed : corpus) EXPECT_EQ(contractBroken<Error>(read, seed, source), "");
    ::testing::Test::RecordProperty("rounds", rounds);
}

TEST(ReaderFuzz, LevelsFileReaderKeepsItsContract) {
    mb::game::registerContentKinds();
    fuzz<mb::game::LevelDataError>(
        seeds(readAsset(mb::game::kLevelsFileName), "timer", "content"),
        [](const std::string& text) { mb::game::parseLevels(text, "levels.json"); }, "levels.json");
}

TEST(ReaderFuzz, CityLayoutReaderKeepsItsContract) {
    fuzz<mb::game::CityLayoutError>(
        seeds(readAsset(mb::game::kCityFileName), "blockSize", "parkedCars"),
        [](const std::string& text) { mb::game::parseCityLayout(text, "city.json"); }, "city.json");
}

}  // namespace
