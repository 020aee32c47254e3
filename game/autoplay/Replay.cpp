/*
 * Converts a run to text and back, and handles both recording and playback. Replay::write() and
 * Replay::parse() mirror each other: they share the kKinds names, and lineOf() and eventFrom()
 * must agree on the fields of each kind of input. While recording, the engine's observer appends
 * input and ReplayRecorder::afterFrame() appends durations and checkpoints, until finish() closes
 * a copy. In playback the caller wraps each engine frame in ReplayPlayer::beforeFrame() and
 * afterFrame(), which compares levelStateHash() with the recorded hashes. Reading problems surface
 * as std::runtime_error.
 */
#include "game/autoplay/Replay.h"

#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/autoplay/StateHash.h"

#include <fmt/format.h>

#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace mb::game {

namespace {

// parse() compares the first line with this text exactly, so changing it makes files written
// before the change unreadable.
constexpr const char* kMagic = "metrobrawl replay 1";
// Far above any real run (an hour at 60 frames a second is 216,000), so a damaged count cannot make
// the reader allocate without end.
constexpr uint64_t kMaxFrames = 50'000'000;

struct KindName {
    InputEvent::Kind kind;
    const char* name;
};
// Used in both directions, so a new kind needs a row here as well as a case in lineOf(),
// eventFrom() and applyInput(). Names must be unique and free of spaces, because the reader takes
// them as a single word.
constexpr KindName kKinds[] = {
    {InputEvent::Kind::Axis, "axis"},          {InputEvent::Kind::Button, "button"},
    {InputEvent::Kind::Key, "key"},            {InputEvent::Kind::MousePosition, "mouse"},
    {InputEvent::Kind::ReleaseAll, "release"}, {InputEvent::Kind::PointerDown, "pdown"},
    {InputEvent::Kind::PointerUp, "pup"},      {InputEvent::Kind::PointerMove, "pmove"},
    {InputEvent::Kind::FocusMove, "focus"},    {InputEvent::Kind::SubmitDown, "sdown"},
    {InputEvent::Kind::SubmitUp, "sup"},       {InputEvent::Kind::CanvasSize, "canvas"},
    {InputEvent::Kind::Back, "back"},
};

const char* nameOf(InputEvent::Kind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    // A kind without a row is written as "?", which eventFrom() refuses as an unknown input.
    return "?";
}

// Floats written so that they read back to the same bits.
std::string exact(float v) { return fmt::format("{:.9g}", v); }
// std::quoted escapes quotes and backslashes, so a name with spaces still reads back as one field.
std::string quoted(const std::string& s) {
    std::ostringstream os;
    os << std::quoted(s);
    return os.str();
}

// The field order is the file format and must match eventFrom(). A Key event before frame 12 with
// code 65, held, becomes "in 12 key 65 1".
std::string lineOf(const InputEvent& e) {
    std::string out = fmt::format("in {} {}", e.frame, nameOf(e.kind));
    switch (e.kind) {
        case InputEvent::Kind::Axis:
            return out + " " + quoted(e.name) + " " + quoted(e.source) + " " + exact(e.x);
        case InputEvent::Kind::Button:
            return out + " " + quoted(e.name) + " " + quoted(e.source) + (e.held ? " 1" : " 0");
        case InputEvent::Kind::Key:
            return out + fmt::format(" {} {}", e.code, e.held ? 1 : 0);
        case InputEvent::Kind::MousePosition:
        case InputEvent::Kind::CanvasSize:
            return out + " " + exact(e.x) + " " + exact(e.y);
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerUp:
        case InputEvent::Kind::PointerMove:
            return out + fmt::format(" {} ", e.code) + exact(e.x) + " " + exact(e.y);
        case InputEvent::Kind::FocusMove:
            return out + fmt::format(" {}", e.code);
        case InputEvent::Kind::ReleaseAll:
        case InputEvent::Kind::SubmitDown:
        case InputEvent::Kind::SubmitUp:
        case InputEvent::Kind::Back:
            return out;
    }
    return out;
}

// A word of the file as a message quotes it: short, so that a damaged file is one short line.
std::string excerpt(const std::string& word) {
    constexpr size_t kMaxChars = 40;
    // The limit applies before the dots are added: a word of 41 characters comes out as 43.
    std::string out = word.size() <= kMaxChars ? word : word.substr(0, kMaxChars) + "...";
    // Control characters would break up the message, so they are masked. The cast matters where
    // char is signed: bytes above 0x7f would otherwise be negative and count as below 0x20.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "'" + out + "'";
}

// Takes typed fields off one line, left to right. Each read either returns a value or throws
// through fail(), so callers use the results without checking them.
class LineReader {
  public:
    LineReader(const std::string& source, int number, const std::string& line)
        : source_(source), number_(number), in_(line) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(fmt::format("{}: line {}: {}", source_, number_, what));
    }
    std::string word() {
        std::string w;
        if (!(in_ >> w)) fail("the line ends too early");
        return w;
    }
    // std::quoted also takes a bare word when the field does not begin with a quote, so a failure
    // here means that nothing was left or the closing quote is missing. A text of exactly 256
    // characters passes.
    std::string text() {
        std::string s;
        if (!(in_ >> std::quoted(s))) fail("expected a quoted text");
        if (s.size() > 256) fail("a text longer than 256 characters");
        return s;
    }
    template <class T>
    T number() {
        T v{};
        if (!(in_ >> v)) fail("expected a number");
        return v;
    }
    float finite() {
        const float v = number<float>();
        // Stream libraries may differ on words such as nan or inf; this check keeps them out of
        // axes, positions and durations whatever the library does.
        if (!std::isfinite(v)) fail("expected a finite number");
        return v;
    }
    // Read as a word first, because the stream would parse decimal by default. std::stoull throws
    // both when there are no digits and when the value exceeds 64 bits; either becomes the same
    // message.
    uint64_t hash() {
        const std::string w = word();
        size_t used = 0;
        uint64_t v = 0;
        try {
            v = std::stoull(w, &used, 16);
        } catch (const std::exception&) {
            fail("expected a hash in hexadecimal, not " + excerpt(w));
        }
        // std::stoull stops quietly at the first character that is not a digit: "12zz" uses 2 of 4
        // characters and is refused here.
        if (used != w.size()) fail("expected a hash in hexadecimal, not " + excerpt(w));
        return v;
    }
    // Called after every record, so surplus fields are an error and not silently dropped.
    void end() {
        std::string rest;
        if (in_ >> rest) fail("unexpected " + excerpt(rest) + " at the end of the line");
    }

  private:
    // A reference, not a copy: the source name must outlive the reader. parse() makes one reader
    // per line and holds the name for the whole call.
    const std::string& source_;
    int number_;
    std::istringstream in_;
};

// The inverse of lineOf(), starting after the word "in". Fields that a kind does not use keep
// their InputEvent defaults.
InputEvent eventFrom(LineReader& r) {
    InputEvent e;
    e.frame = r.number<uint64_t>();
    const std::string kind = r.word();
    // A separate flag is needed because the initial value of e.kind cannot be told apart from a
    // kind that was read.
    bool known = false;
    for (const KindName& k : kKinds)
        if (kind == k.name) {
            e.kind = k.kind;
            known = true;
        }
    if (!known) r.fail("unknown input " + excerpt(kind));
    switch (e.kind) {
        case InputEvent::Kind::Axis:
            e.name = r.text();
            e.source = r.text();
            e.x = r.finite();
            break;
        case InputEvent::Kind::Button:
            e.name = r.text();
            e.source = r.text();
            e.held = r.number<int>() != 0;
            break;
        case InputEvent::Kind::Key:
            e.code = r.number<int>();
            e.held = r.number<int>() != 0;
            break;
        case InputEvent::Kind::MousePosition:
        case InputEvent::Kind::CanvasSize:
            e.x = r.finite();
            e.y = r.finite();
            break;
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerUp:
        case InputEvent::Kind::PointerMove:
            e.code = r.number<int>();
            e.x = r.finite();
            e.y = r.finite();
            break;
        case InputEvent::Kind::FocusMove:
            e.code = r.number<int>();
            break;
        case InputEvent::Kind::ReleaseAll:
        case InputEvent::Kind::SubmitDown:
        case InputEvent::Kind::SubmitUp:
        case InputEvent::Kind::Back:
            break;
    }
    return e;
}

}  // namespace

// Absent optionals get no line, which parse() reads back as absent. The end line must come last,
// since parse() refuses any record after it.
std::string Replay::write() const {
    std::string out = std::string(kMagic) + "\n";
    if (scene) out += "scene " + quoted(*scene) + "\n";
    if (autoplay) out += "autoplay " + quoted(*autoplay) + "\n";
    for (const auto& [key, value] : keys) out += fmt::format("key {} {}\n", quoted(key), value);
    // Runs of equal durations as one line each: a headless run is a single line.
    for (size_t i = 0; i < durations.size();) {
        // Finds the end of the run that starts at i. Durations {0.5, 0.5, 0.25} give "dt 1 2 0.5"
        // and then "dt 3 1 0.25": the frame number is i + 1 and the length is j - i.
        size_t j = i;
        while (j < durations.size() && durations[j] == durations[i]) ++j;
        out += fmt::format("dt {} {} {}\n", i + 1, j - i, exact(durations[i]));
        i = j;
    }
    for (const InputEvent& e : input) out += lineOf(e) + "\n";
    for (const auto& [frame, hash] : checkpoints) out += fmt::format("hash {} {:016x}\n", frame, hash);
    out += fmt::format("end {} {:016x}\n", endFrame, endHash);
    return out;
}

// Checks each record as it is read, and what spans records after the loop. The dt, in and end
// records have rules on order; a repeated scene, autoplay, key or hash record replaces the earlier
// value.
Replay Replay::parse(const std::string& text, const std::string& source) {
    Replay r;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool ended = false;
    // Empty text fails here too, since there is no first line to read.
    if (!std::getline(in, line) || line != kMagic)
        throw std::runtime_error(source + ": not a replay (its first line is not \"" + kMagic + "\")");
    ++number;
    while (std::getline(in, line)) {
        ++number;
        // Blank lines are skipped but still counted, so the line numbers in messages match the
        // file. They are accepted even after the end line.
        if (line.empty()) continue;
        LineReader lr(source, number, line);
        if (ended) lr.fail("nothing may follow the end line");
        const std::string what = lr.word();
        if (what == "scene") {
            r.scene = lr.text();
        } else if (what == "autoplay") {
            r.autoplay = lr.text();
        } else if (what == "key") {
            const std::string key = lr.text();
            r.keys[key] = lr.number<int>();
        } else if (what == "dt") {
            const uint64_t first = lr.number<uint64_t>();
            const uint64_t count = lr.number<uint64_t>();
            const float value = lr.finite();
            // Each run must start right after the last one: with 600 durations read, the next must
            // say 601. This rules out gaps and overlaps.
            if (first != r.durations.size() + 1) lr.fail("frame durations must follow one another from frame 1");
            // Written as a subtraction because the size never exceeds kMaxFrames, so it cannot
            // wrap, whereas adding a huge count to the size could.
            if (count == 0 || count > kMaxFrames - r.durations.size()) lr.fail("a frame count out of range");
            if (value < 0.0f) lr.fail("a negative frame duration");
            r.durations.insert(r.durations.end(), count, value);
        } else if (what == "in") {
            InputEvent e = eventFrom(lr);
            // Equal frames are fine, as several events can precede one frame, and they keep their
            // order in the file. ReplayPlayer::beforeFrame() walks the list once with a single
            // index and depends on this order.
            if (!r.input.empty() && e.frame < r.input.back().frame) lr.fail("input out of frame order");
            r.input.push_back(std::move(e));
        } else if (what == "hash") {
            const uint64_t frame = lr.number<uint64_t>();
            r.checkpoints[frame] = lr.hash();
        } else if (what == "end") {
            r.endFrame = lr.number<uint64_t>();
            r.endHash = lr.hash();
            ended = true;
        } else {
            lr.fail("unknown record " + excerpt(what));
        }
        lr.end();
    }
    if (!ended) throw std::runtime_error(source + ": the recording has no end line (cut short?)");
    // Playback counts as done when the durations run out, so the end hash can only be compared at
    // the right frame if both counts agree.
    if (r.endFrame != r.durations.size())
        throw std::runtime_error(fmt::format("{}: the end says frame {} but {} frame durations are recorded",
                                             source, r.endFrame, r.durations.size()));
    // Input is in frame order, so checking the last event covers all of them.
    if (!r.input.empty() && r.input.back().frame > r.endFrame)
        throw std::runtime_error(source + ": input recorded after the last frame");
    return r;
}

Replay Replay::load(const std::filesystem::path& file) {
    // Binary mode matches save() and leaves line ends untouched. A carriage return before the line
    // feed would stay in the line and fail the comparison with kMagic.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be opened for reading");
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    constexpr uintmax_t kMaxBytes = 256u << 20;
    // Checked before reading, so an oversized file is not pulled into memory. If the size cannot
    // be determined, the check is skipped and the reading goes ahead.
    if (!ec && size > kMaxBytes) throw std::runtime_error(file.string() + ": larger than 256 MB, not a replay");
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

void Replay::save(const std::filesystem::path& file) const {
    // Written beside and renamed into place, so a failed write never leaves half a recording.
    const std::filesystem::path part = file.string() + ".part";
    {
        // The enclosing block closes the stream before the rename, which some systems refuse on an
        // open file.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << write();
        // Output is buffered, so an error such as a full disk may only show once it is flushed;
        // testing the stream before that could miss it.
        out.flush();
        if (!out) throw std::runtime_error(file.string() + ": cannot be written");
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec) throw std::runtime_error(file.string() + ": cannot be written (" + ec.message() + ")");
}

// ---------------------------------------------------------------- recording

ReplayRecorder::ReplayRecorder(Engine& engine, Replay start) : engine_(engine), replay_(std::move(start)) {
    // Only input that arrives between frames is reported: the scripted player's presses and stick,
    // the frame's own work, stay out, and the replay brings the player back to make them again.
    engine_.setInputObserver([this](const InputEvent& e) { replay_.input.push_back(e); });
}

// The observer captures this recorder, so it must be removed before the recorder is gone.
ReplayRecorder::~ReplayRecorder() { engine_.setInputObserver({}); }

// Must run once after every frame: durations are stored by position, so a skipped call would shift
// all later frames. With kCheckpointFrames at 60, frames 60, 120 and so on get a hash.
void ReplayRecorder::afterFrame() {
    replay_.durations.push_back(engine_.time().realFrameDuration);
    const uint64_t frame = engine_.time().frameCount;
    if (frame % Replay::kCheckpointFrames == 0) replay_.checkpoints[frame] = levelStateHash();
}

// Works on a copy, so recording can go on afterwards. The hash is taken from the state at the time
// of the call, so call it right after a frame's afterFrame(), before anything else changes the
// level.
Replay ReplayRecorder::finish() const {
    Replay out = replay_;
    out.endFrame = out.durations.size();
    out.endHash = levelStateHash();
    return out;
}

// ---------------------------------------------------------------- playing back

double ReplayPlayer::beforeFrame(Engine& engine) {
    // frame_ counts the frames already played, while recorded frames are numbered from 1. Before
    // the first frame, next is 1 and the duration comes from durations[0].
    const uint64_t next = frame_ + 1;
    // Using <= and not == also applies events with an earlier number, such as 0, which would
    // otherwise block the index for good.
    while (nextInput_ < replay_.input.size() && replay_.input[nextInput_].frame <= next)
        applyInput(engine, replay_.input[nextInput_++]);
    // Past the end there is no duration to index, so a sixtieth of a second stands in.
    return done() ? 1.0 / 60.0 : replay_.durations[frame_];
}

// frame_ goes up first, so done() already speaks for the frame just played. Once parted_ is set,
// no more hashes are compared and the first difference stays the one reported.
bool ReplayPlayer::afterFrame(Engine& engine) {
    ++frame_;
    const uint64_t frame = engine.time().frameCount;
    if (auto it = replay_.checkpoints.find(frame); it != replay_.checkpoints.end() && parted_.empty()) {
        const uint64_t now = levelStateHash();
        if (now != it->second)
            parted_ = fmt::format("the runs parted by frame {}: state hash {:016x}, the recording has {:016x}",
                                  frame, now, it->second);
    }
    // Covers the frames after the last checkpoint: in a run of 550 frames the last one is at 540,
    // so a difference arising in frames 541 to 550 shows up only here.
    if (done() && parted_.empty() && levelStateHash() != replay_.endHash)
        parted_ = fmt::format("the runs parted after the last checkpoint: at the end (frame {}) state hash "
                              "{:016x}, the recording has {:016x}",
                              frame, levelStateHash(), replay_.endHash);
    return parted_.empty();
}

// The kind decides which fields count: code is passed on as the key, or as the first argument of
// the pointer and focus calls, and p matters only to the kinds that carry a position.
void applyInput(Engine& engine, const InputEvent& e) {
    InputState& in = engine.system<InputState>();
    UISystem& ui = engine.system<UISystem>();
    const glm::vec2 p{e.x, e.y};
    switch (e.kind) {
        case InputEvent::Kind::Axis:
            in.setAxis(e.name, e.x, e.source);
            break;
        case InputEvent::Kind::Button:
            in.setButton(e.name, e.held, e.source);
            break;
        case InputEvent::Kind::Key:
            in.setKey(static_cast<Key>(e.code), e.held);
            break;
        case InputEvent::Kind::MousePosition:
            in.setMousePosition(p);
            break;
        case InputEvent::Kind::ReleaseAll:
            in.releaseAll();
            break;
        case InputEvent::Kind::PointerDown:
            ui.pointerDown(e.code, p);
            break;
        case InputEvent::Kind::PointerUp:
            ui.pointerUp(e.code, p);
            break;
        case InputEvent::Kind::PointerMove:
            ui.pointerMove(e.code, p);
            break;
        case InputEvent::Kind::FocusMove:
            ui.moveFocus(e.code);
            break;
        case InputEvent::Kind::SubmitDown:
            ui.submitDown();
            break;
        case InputEvent::Kind::SubmitUp:
            ui.submitUp();
            break;
        case InputEvent::Kind::CanvasSize:
            ui.setCanvasSize(p);
            break;
        case InputEvent::Kind::Back:
            ui.back();
            break;
    }
}

void seedKeys(const Replay& replay) {
    for (const auto& [key, value] : replay.keys) Prefs::setInt(key, value);
}

// Unset keys are left out and not stored as 0, because describeLevelState() prints "unset" for
// them and the two cases hash differently.
std::map<std::string, int> currentKeys() {
    std::map<std::string, int> out;
    for (std::string_view key : storedKeys())
        if (Prefs::hasKey(key)) out[std::string(key)] = Prefs::getInt(key);
    return out;
}

}  // namespace mb::game
