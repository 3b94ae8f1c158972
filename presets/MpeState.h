#pragma once

#include "engine/MpeSettings.h"
#include "presets/SessionElements.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

/** The per-note expression settings as a saved state carries them: an element of type "Mpe" with
    the member channels of each zone ("lowerZone", "upperZone", 0..15), the member bend range in
    semitones ("memberBendRange", 0..96), the pressure amount ("pressure", 0..1) and the timbre
    range in octaves ("timbre", 0..4). A state without the element has them off. */
namespace MpeState
{
inline const juce::Identifier treeType{SessionElements::mpe};
inline const juce::Identifier lowerZoneProperty{"lowerZone"};
inline const juce::Identifier upperZoneProperty{"upperZone"};
inline const juce::Identifier memberBendRangeProperty{"memberBendRange"};
inline const juce::Identifier pressureProperty{"pressure"};
inline const juce::Identifier timbreProperty{"timbre"};

inline constexpr float maximumMemberBendRange = 96.0f;
inline constexpr float maximumTimbreOctaves = 4.0f;

juce::ValueTree toValueTree (const MpeSettings& settings);

/** The settings of such an element; a missing or unreadable value takes its default, a value out
    of range is limited to it, and zones that overlap are shrunk as a configuration would. */
MpeSettings fromValueTree (const juce::ValueTree& tree);
} // namespace MpeState

/** The session's per-note expression settings where every thread meets them: the editor and the
    state code (message and host threads) and the audio thread, which reads them at every block
    start and writes back what MIDI messages changed. Lock-free. */
class SharedMpeSettings
{
public:
    MpeSettings load() const noexcept;
    /** Every setting (message thread, state load). */
    void store (const MpeSettings& settings) noexcept;
    /** What messages can change: the zones and the member bend range (audio thread). */
    void storeFromMidi (const MpeSettings& settings) noexcept;

    /** Grows with every change; the editor compares it to know when to refresh. */
    std::uint32_t getChangeCount() const noexcept { return changes.load (std::memory_order_relaxed); }

private:
    // Both zones in one word, so that a reader never sees one zone of one layout and the other
    // zone of another.
    std::atomic<int> zones{0};
    std::atomic<float> memberBendRange{MpeSettings::defaultMemberBendRange};
    std::atomic<float> pressureAmount{MpeSettings::defaultPressureAmount};
    std::atomic<float> timbreOctaves{MpeSettings::defaultTimbreOctaves};
    std::atomic<std::uint32_t> changes{0};
};
