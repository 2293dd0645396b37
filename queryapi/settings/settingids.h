#pragma once

namespace varentek::lvx::lvxqueryapi::settingid {

// Ids of the suite's settings; code names a setting by id, never by its key.
inline constexpr int OperatingMode = 0;
inline constexpr int ProxyMode = 1;
inline constexpr int ProxyServer = 2;
inline constexpr int LocalContentPath = 3;
inline constexpr int InformationLevel = 4;
inline constexpr int SystemManifestUrl = 5;
inline constexpr int GitInsteadOf = 6;
inline constexpr int EnabledEarlyAccessPack = 7;
inline constexpr int GlobalContentPath = 9;
inline constexpr int ManifestLocPath = 10;
inline constexpr int ToolsPaths = 11;
inline constexpr int SdkId = 12;
inline constexpr int SdkVersion = 13;
inline constexpr int GitSafeDirectory = 14;
inline constexpr int CheckEarlyAccessOnAppLoad = 15;
inline constexpr int CustomGitPath = 16;

} // namespace varentek::lvx::lvxqueryapi::settingid
