#pragma once
// A small mutation fuzzer for the files the game reads: seeds (the shipped file and hostile variants)
// are changed a few bytes at a time and handed to a check that says "" when the reader kept to its
// contract, else what went wrong. A fixed seed and a bounded count of rounds keep CI quick and a
// failure repeatable; a time cap keeps a slow build (the sanitizer one) from running long.
// MB_FUZZ_SEED, MB_FUZZ_ROUNDS and MB_FUZZ_SECONDS run it elsewhere or longer.

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mbtest::fuzz {

inline unsigned seed() {
    const char* env = std::getenv("MB_FUZZ_SEED");
    return env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20261226u;
}

inline int envInt(const char* name, int fallback) {
    const char* env = std::getenv(name);
    return env ? std::max(1, std::atoi(env)) : fallback;
}

inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(std::max(times, 0)));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `text` with the first `what` replaced by `with`.
inline std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// One random change: JSON's own characters are likelier than others, so the parser gets past the
// first bracket often enough to reach the readers' checks.
inline void mutate(std::string& text, std::mt19937& rng) {
    static const std::string alphabet = "[]{}\",:-.0123456789eE truefalsnl\\";
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const size_t at = pick(text.size() + 1);
    switch (pick(9)) {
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
        case 6:  // flip a bit of any byte, control characters and broken UTF-8 included
            if (!text.empty()) text[std::min(at, text.size() - 1)] ^= static_cast<char>(1u << pick(8));
            break;
        case 7:  // a value of another type
            text.insert(at, pick(2) ? "\"text\"" : (pick(2) ? "null" : (pick(2) ? "[]" : "{}")));
            break;
        default:  // cut short
            text.resize(at);
            break;
    }
}

// "" when `what` is one clear line naming `source`: it starts with "<source>: ", holds no line break
// and stays under `maxChars`.
inline std::string notOneClearLine(const std::string& what, const std::string& source, size_t maxChars = 200) {
    if (what.rfind(source + ": ", 0) != 0) return "the message does not start with the file: " + what.substr(0, 300);
    if (what.find_first_of("\n\r") != std::string::npos) return "the message spans lines: " + what.substr(0, 300);
    if (what.size() >= maxChars)
        return "the message is " + std::to_string(what.size()) + " characters: " + what.substr(0, 300);
    return {};
}

// Keeps the thousands of warnings a fuzzed reader rightly gives out of the test's output.
class QuietLog {
  public:
    QuietLog() : was_(mb::log::get().level()) { mb::log::get().set_level(spdlog::level::err); }
    ~QuietLog() { mb::log::get().set_level(was_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

  private:
    spdlog::level::level_enum was_;
};

struct Budget {
    int rounds = 20000;
    int seconds = 3;
};

// Runs `check` on mutations of the corpus, then on every seed as it is (the hostile seeds must be
// refused cleanly without any mutation). The first broken round fails the test, with its input kept in
// a file. Returns the number of mutated rounds run.
inline int run(const std::vector<std::string>& corpus, const std::function<std::string(const std::string&)>& check,
               const std::string& name, Budget budget = {}) {
    std::mt19937 rng(seed());
    const int maxRounds = envInt("MB_FUZZ_ROUNDS", budget.rounds);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(envInt("MB_FUZZ_SECONDS", budget.seconds));
    int rounds = 0;
    for (; rounds < maxRounds && std::chrono::steady_clock::now() < end; ++rounds) {
        std::string text = corpus[rng() % corpus.size()];
        for (int n = static_cast<int>(rng() % 4) + 1; n > 0; --n) mutate(text, rng);
        if (const std::string broken = check(text); !broken.empty()) {
            const auto keep = std::filesystem::path(::testing::TempDir()) / ("fuzz-" + name);
            std::ofstream(keep, std::ios::binary) << text;
            ADD_FAILURE() << broken << "\n(round " << rounds << ", seed " << seed() << "; the input is in " << keep << ")";
            return rounds;
        }
    }
    for (size_t i = 0; i < corpus.size(); ++i) EXPECT_EQ(check(corpus[i]), "") << name << " seed " << i;
    ::testing::Test::RecordProperty("rounds", rounds);
    return rounds;
}

}  // namespace mbtest::fuzz
