#pragma once
// Choosing a level: LevelSelection in the main menu's levels panel, MISSIONSELECTION as the
// "levelselection" scene. Both open the levels up to "TotalLevels", browse one level card at a time
// and page through the level grid; the button of level n passes n to SelectedLevel.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"

#include <string>
#include <vector>

namespace mb::game {

// What the two screens share: the unlock rule, the card browser and the grid pages.
class LevelGrid : public Component {
    MB_COMPONENT(LevelGrid)
  public:
    std::vector<Ref<SceneObject>> Levels;       // level cards, one shown at a time
    std::vector<Ref<SceneObject>> LocksList;    // the lock over level n's button, at index n
    std::vector<Ref<SceneObject>> levelsPatch;  // grid pages, one shown at a time

    // Hides the locks of levels 0 to the "TotalLevels" read when the scene started.
    void UnlockedLevels();
    void NextLevel();
    void PreviouseLevel();
    void NextPatch();
    void PrePatch();

    int cardOnShow() const { return lvlNo; }
    int pageOnShow() const { return patchNo; }

  protected:
    void readUnlocked();
    // A level beyond the open ones is refused with one logged line, whatever reached the handler: the
    // lock overlay is not the only thing standing between a player and a level not yet earned.
    static bool open(int level);
    void clickSound();

    int unlockLevels = 0;
    int lvlNo = 0;
    int patchNo = 0;
};

class LevelSelection : public LevelGrid {
    MB_COMPONENT(LevelSelection)
  public:
    Ref<Image> sliderImg;
    Ref<Text> progressText;
    Ref<SceneObject> LoadingPanel;

    void SelectedLevel(int choice);
    // Loads the named scene at once, without the timed steps.
    void LoadLevel(const std::string& sceneIndex);

  protected:
    void onStart() override;

  private:
    Routine SceneDelay();
    Routine LoadAsynchronouly(std::string sceneIndex);
    std::string SceneName;
    int step_ = 0;
};

class MISSIONSELECTION : public LevelGrid {
    MB_COMPONENT(MISSIONSELECTION)
  public:
    Ref<SceneObject> gnagstermode, powermode, lvlunlockmode, levelselction, loadingpanel;

    void SelectedLevel(int choice);
    void gansgtermodeoff();
    void powermodeon();
    void powermodeoff();
    void buylvlselection();
    void buylvlselectionoff();
    void levelpanelon();

  protected:
    void onStart() override;

  private:
    Routine loadingon();
};

}  // namespace mb::game
