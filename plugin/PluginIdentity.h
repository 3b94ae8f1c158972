#pragma once

/** What the host is told about the plug-in. The build settings carry the same values. */
namespace PluginIdentity
{
constexpr const char* name = "Orvane FM";
constexpr const char* vendor = "Quillmere";
constexpr const char* version = "0.2.0";
constexpr const char* presetExtension = ".ovfmpreset";
constexpr const char* stateType = "OrvaneFM";
constexpr double tailSeconds = 10.0;
} // namespace PluginIdentity
