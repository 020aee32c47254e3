#pragma once
// The loading screens' one timed sequence: three fixed steps of the bar, each after a wait of game
// time, then an asynchronous load of the next scene during which the bar follows the loader
// (fill = progress x 0.5 + 0.5). SplashController, midloading and lastloading are its members; the
// menu's level panel (LevelSelection) runs the same steps toward a scene named instead of numbered.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/UI.h"

#include <string>

namespace mb::game {

// The bar's label: fill x 100 in single precision, rounded to the nearest integer with an exact half
// going to the even neighbour, then "%" (0.505 shows 50%, 0.515 shows 52%).
std::string percentText(float fill);

// Sets a bar's fill and its label; either may be missing.
void showFill(Image* bar, Text* label, float fill);

inline constexpr float kLoadingStep = 0.17f;
inline constexpr int kLoadingSteps = 3;

class LoadingScreen : public Component {
    MB_COMPONENT(LoadingScreen)
  public:
    Ref<Image> sliderImg;
    Ref<Text> progressText;

    // Loads that build position at once, without the three steps.
    void LoadLevel(int sceneIndex);

  protected:
    virtual float stepWait() const = 0;  // W: seconds of game time before each step
    virtual int target() const = 0;      // T: the build position loaded after the steps
    virtual void loadStarted() {}        // right after the asynchronous load has begun

    // Shows 0% and starts SceneDelay.
    void startSequence();
    Routine SceneDelay();
    Routine LoadAsynchronouly(int SceneIndex);

  private:
    int step_ = 0;
};

}  // namespace mb::game
