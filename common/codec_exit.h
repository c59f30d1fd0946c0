#pragma once

namespace tembrel {

// How the codec ends. The window tells a full disk from every other failure: only then can
// the space its own work ahead holds be the cause, worth freeing and trying once more.
inline constexpr int kCodecExitConverted = 0;
inline constexpr int kCodecExitFailed = 1;
inline constexpr int kCodecExitUsage = 2;
inline constexpr int kCodecExitDiskFull = 3;

}  // namespace tembrel
