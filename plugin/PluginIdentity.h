#pragma once

#ifndef ORVANE_VERSION_STRING
#error "ORVANE_VERSION_STRING is set by the build from the project version"
#endif

/** What the host is told about the plug-in. The build settings carry the same values. */
namespace PluginIdentity
{
constexpr const char* name = "Orvane FM";
constexpr const char* vendor = "Quillmere";
constexpr const char* version = ORVANE_VERSION_STRING;
constexpr const char* presetExtension = ".ovfmpreset";
constexpr const char* stateType = "OrvaneFM";
constexpr double tailSeconds = 10.0;
} // namespace PluginIdentity
