#pragma once

/** Children of a host state that belong to the session, not to the sound: the MIDI learn map, the
    tuning and the per-note expression settings. The processor keeps them out of its live tree, and presets
   never carry them. Their owners name their elements from here without taking in the whole state format. */
namespace SessionElements
{
inline constexpr const char* midiLearn = "MidiLearn";
inline constexpr const char* tuning = "Tuning";
inline constexpr const char* mpe = "Mpe";
} // namespace SessionElements
