#pragma once
// The three loading-screen components: the splash (with its one-time privacy-policy acceptance),
// the screen before the level-selection scene and the screen before play.

#include "game/frontend/LoadingScreen.h"

namespace mb::game {

class SplashController : public LoadingScreen {
    MB_COMPONENT(SplashController)
  public:
    // The policy panel's accept button. The acceptance is recorded here, when the player gives it:
    // a player who quits at the panel is asked again on the next run.
    void PolicyPanel_Off();
    void PrivacyPolicy();
    void Termsandcondiction();

  protected:
    void onStart() override;
    float stepWait() const override { return 5.0f; }
    int target() const override { return 2; }  // "MainMenu"
};

class midloading : public LoadingScreen {
    MB_COMPONENT(midloading)
  protected:
    void onStart() override { startSequence(); }
    float stepWait() const override { return 3.0f; }
    int target() const override { return 5; }  // "levelselection"
};

class lastloading : public LoadingScreen {
    MB_COMPONENT(lastloading)
  protected:
    void onStart() override { startSequence(); }
    float stepWait() const override { return 4.5f; }
    int target() const override { return 7; }  // "GamePlay"
    void loadStarted() override;
};

// Opens one of the pages named in the settings file's "pages" section in the system browser; a page
// the file does not name is logged and nothing opens.
void openConfiguredPage(const char* key);

}  // namespace mb::game
