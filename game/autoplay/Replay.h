#pragma once
// Recording a run and playing it back. A recording holds how the run started (its scene, the scripted
// player if one played, the stored keys), every frame's duration, every piece of input that reached the
// engine between frames with the frame it arrived before, and the level state hash every
// `kCheckpointFrames` frames and at the end. Played back on a virtual clock with the same durations and
// the same input, a run ends in the same hash; when it does not, the first checkpoint that differs says
// at which frame the two runs parted.
//
// The file is text, one record a line:
//   metrobrawl replay 1
//   scene "GamePlay"              (absent: build position 0)
//   autoplay "win"                (its mode; absent: no scripted player)
//   key "Level" 3                 (each stored key that was set; the others were unset)
//   dt 1 600 0.0166666675         (frames 1 to 600 each took this long)
//   in 12 axis "Horizontal" "keyboard" 1
//   hash 60 845031ebd375592f
//   end 600 845031ebd375592f

#include "engine/core/Engine.h"
#include "engine/core/InputEvent.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mb::game {

struct Replay {
    static constexpr int kCheckpointFrames = 60;

    std::optional<std::string> scene;
    std::optional<std::string> autoplay;  // the scripted player's mode, when one played
    std::map<std::string, int> keys;      // the stored keys at the start
    std::vector<float> durations;         // frame i + 1 took durations[i]
    std::vector<InputEvent> input;        // in frame order
    std::map<uint64_t, uint64_t> checkpoints;  // frame -> state hash after it
    uint64_t endFrame = 0;
    uint64_t endHash = 0;

    std::string write() const;
    // Throws std::runtime_error naming `source`, the line and what is wrong.
    static Replay parse(const std::string& text, const std::string& source);
    static Replay load(const std::filesystem::path& file);
    void save(const std::filesystem::path& file) const;  // throws std::runtime_error
};

// Records the engine's run: install before the first frame, call afterFrame() after each one.
class ReplayRecorder {
  public:
    ReplayRecorder(Engine& engine, Replay start);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    void afterFrame();
    // The recording so far, closed with the current frame and hash.
    Replay finish() const;

  private:
    Engine& engine_;
    Replay replay_;
};

// Plays a recording back: beforeFrame() feeds the next frame's input and says how long it takes,
// afterFrame() checks that frame's checkpoint.
class ReplayPlayer {
  public:
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}

    bool done() const { return frame_ >= replay_.durations.size(); }
    double beforeFrame(Engine& engine);
    // False once a checkpoint differs; parted() then says where.
    bool afterFrame(Engine& engine);
    const std::string& parted() const { return parted_; }
    uint64_t frame() const { return frame_; }
    const Replay& replay() const { return replay_; }

  private:
    Replay replay_;
    uint64_t frame_ = 0;
    size_t nextInput_ = 0;
    std::string parted_;
};

// Feeds one recorded piece of input to the engine's input and UI systems, as the devices did.
void applyInput(Engine& engine, const InputEvent& e);

// Sets the stored keys of a recording's start, and unsets nothing: the store must start empty.
void seedKeys(const Replay& replay);
// The stored keys now, as a recording's start.
std::map<std::string, int> currentKeys();

}  // namespace mb::game
