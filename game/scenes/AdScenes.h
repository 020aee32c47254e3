#pragma once
// The ad layer's pieces of the scene list: the consent scene at build position 0, and the surviving
// remote-flag component and network handlers, which the splash scene brings, so that they start only
// once the consent gate has settled and no ad request leaves before.

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "platform/admob/Consent.h"

namespace mb::game {

// The consent gate with the game's own consent panel (hidden until the gate asks for it).
void buildConsentScene(Scene& scene);

// RemoteConfigManager, AdmobAdsHandler and ApplovinAdsHandler with their settings from the settings
// file. In a scene that already had them, the newcomers remove themselves.
void buildAdServices();

// How the consent library behaves and where it plays the device to be, from the settings file: the
// consent gate's and the settings panel's privacy options use the same.
admob::ConsentBehaviour consentBehaviour();
admob::DebugGeography consentGeography();

// The house adverts the simulated networks show and the overlay's timing, from the settings file;
// `headless` closes every full-screen ad by itself after the configured time.
void configureAdLayer(bool headless);

}  // namespace mb::game
