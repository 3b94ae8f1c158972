/*
 * Builds the list of the editor's controls once and hands out the same list from then on.
 * controlTable calls buildTable, which appends entries section by section; operatorRow is a
 * template stamped out for each operator. Order matters: endSection names the entries added since
 * its previous call, and giveTitles runs last because a title is made from the section plus the
 * caption or the parameter's name. Positions are fixed pixels in the editor's coordinates, so
 * moving or resizing one control means checking its neighbours by hand.
 */
#include "editor/ControlTable.h"

#include "editor/NeonPalette.h"

#include <map>

namespace
{
using K = ControlEntry::Kind;
using P = ParamId;
using F = OperatorField;
using namespace NeonPalette;

// A plain knob is 66 by 78 pixels and an operator knob a 64-pixel square. Several rows below place
// plain knobs exactly 66 apart, so they touch without overlapping; a larger knobW would need new x
// positions there.
constexpr int knobW = 66, knobH = 78, opKnob = 64;

// The point is the knob's top left corner. Its caption goes above that, so the 14 pixels over y
// must stay free.
juce::Rectangle<int> knobAt (int x, int y) { return {x, y, knobW, knobH}; }

// Operator 1's row; the others are the same 101 pixels lower. The role knobs (ratio to velocity)
// start as modulators: the editor's first tick gives them their role colour. Knob x positions
// step by 64, with 70 after DETUNE, VELOCITY and RELEASE.
struct OperatorRow
{
    K kind;
    F field;
    // Empty for the waveform box, whose title then comes from its parameter's name.
    const char* caption;
    juce::Colour accent;
    // Like the caption, a bare pointer that is copied into the table, so it must point to text
    // that lives as long as the program, such as a string literal.
    const char* tooltip;
    juce::Rectangle<int> bounds;
};

// One row here becomes a control on each of the four operators, so these 13 rows give 52 entries.
// The copies lie 101 pixels apart and the knobs are 64 high, which leaves 37 pixels between them,
// 14 of which the lower knob's caption takes.
const OperatorRow operatorRow[] = {
    {K::combo,
     F::wave,
     "",
     {},
     "Operator waveform. Sine is the classic. Saw, Square and Triangle are band-limited: a saw modulator is "
     "very harsh, a saw carrier gives a fat analogue-style body that the modulators then move around",
     {336, 164, 112, 22}},
    {K::toggle,
     F::am,
     "AM",
     Yellow,
     "Let the LFO's AM depth wobble this operator's level (tremolo on a carrier, a wah-like timbre on a "
     "modulator)",
     {336, 190, 44, 18}},
    {K::operatorKnob,
     F::ratio,
     "RATIO",
     Cyan,
     "Frequency multiple of the note. Whole numbers are harmonic; add Fine for bells and metal",
     {510, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::fine,
     "FINE",
     Cyan,
     "Adds a fraction to the ratio (x1 + 41% = x1.41): inharmonic, bell-like partials",
     {574, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::detune,
     "DETUNE",
     Cyan,
     "A few cents sharp or flat: slow beating between operators, the classic FM chorus",
     {638, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::level,
     "LEVEL",
     Cyan,
     "Output level (0-99, 0.75 dB a step). On a modulator this is the brightness / FM depth",
     {708, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::velocity,
     "VELOCITY",
     Cyan,
     "How much velocity controls this operator. On a modulator: play harder for brighter",
     {772, 146, opKnob, opKnob}},
    {K::operatorKnob, F::attack, "ATTACK", Orange, "Envelope attack", {842, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::decay,
     "DECAY",
     Orange,
     "Envelope decay towards Sustain",
     {906, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::sustain,
     "SUSTAIN",
     Orange,
     "Envelope sustain level (0 = the note dies away while held, like a piano)",
     {970, 146, opKnob, opKnob}},
    {K::operatorKnob, F::release, "RELEASE", Orange, "Envelope release", {1034, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::rateScale,
     "RATE KS",
     Violet,
     "Rate scaling: higher notes get faster envelopes, like real pianos and mallets",
     {1104, 146, opKnob, opKnob}},
    {K::operatorKnob,
     F::levelScale,
     "LEVEL KS",
     Violet,
     "Level scaling: quieter above middle C (on a modulator: high notes less bright)",
     {1168, 146, opKnob, opKnob}},
};

// A caption in title case; abbreviations stay in capitals ("RATE KS" gives "Rate KS").
juce::String titleCase (const juce::String& caption)
{
    // The comparison is case-sensitive, so a new abbreviation must be listed exactly as the
    // captions spell it, in capitals.
    static const juce::StringArray abbreviations{"LFO", "AM", "KS", "MW"};
    juce::StringArray words;
    // An empty caption yields no words and therefore an empty result, which titleFromCaption tests
    // for.
    words.addTokens (caption, " ", "");
    for (auto& word : words)
        if (! abbreviations.contains (word))
        {
            // Splitting again at hyphens gives each half its capital: "PING-PONG" becomes
            // "Ping-Pong". A lone ">" has no case and passes unchanged, so "VEL > BRIGHT" gives
            // "Vel > Bright".
            juce::StringArray parts;
            parts.addTokens (word, "-", "");
            for (auto& part : parts)
                part = part.substring (0, 1).toUpperCase() + part.substring (1).toLowerCase();
            word = parts.joinIntoString ("-");
        }
    return words.joinIntoString (" ");
}

// Needs the entry's section to be set already. The section appears once in the result whether or
// not the parameter's name starts with it: in section "LFO", the names "Sync Rate" and "LFO Sync
// Rate" both give "LFO Sync Rate".
juce::String titleFromName (const ControlEntry& e)
{
    auto name = ParameterSet::describe (e.parameter).name;
    if (name == e.section)
        return e.section;
    // The space in the test stops the section from matching the start of a longer word, and the
    // extra 1 in the cut removes that same space.
    if (name.startsWith (e.section + " "))
        name = name.substring (e.section.length() + 1);
    return e.section + " " + name;
}

juce::String titleFromCaption (const ControlEntry& e)
{
    const auto words = titleCase (e.caption);
    if (words.isEmpty())
        return titleFromName (e);
    // Avoids saying the section twice: the "TONE" knob of section "Tone" is titled "Tone", not
    // "Tone Tone".
    return words == e.section ? e.section : e.section + " " + words;
}

// Works in three passes, since a clash can be seen only when all titles exist.
void giveTitles (std::vector<ControlEntry>& t)
{
    for (auto& e : t)
        e.title = titleFromCaption (e);

    // Two captions alike in one section ("TIME" for the synced and the free delay time): each
    // of them is told apart by its parameter's name.
    std::map<juce::String, int> uses;
    // Titles begin with their section, so the same caption in different sections does not clash:
    // "Filter Attack" and "Op 1 Attack" are counted apart.
    for (const auto& e : t)
        ++uses[e.title];
    // The counts are not updated as titles change, so both entries of a pair are renamed: after
    // the first "Delay Time" gets its new title, the second still finds a count of 2. The new
    // titles are not counted again, so parameter names must differ within a section.
    for (auto& e : t)
        if (uses[e.title] > 1)
            e.title = titleFromName (e);
}

// To add a control, append it before the endSection call of its section; an entry added after the
// last such call would have no section.
std::vector<ControlEntry> buildTable()
{
    std::vector<ControlEntry> t;
    // Names the section of every entry added since the last call.
    auto endSection = [&t, done = size_t{0}] (const juce::String& name) mutable
    {
        // done lives in the lambda and keeps its value between calls, which is why the lambda is
        // mutable. The first call names entries 0 to 3 "Algorithm" and leaves done at 4, where
        // operator 1 begins.
        for (; done < t.size(); ++done)
            t[done].section = name;
    };

    // ALGORITHM
    t.push_back ({K::segmented,
                  P::algorithm,
                  "",
                  Pink,
                  "How the four operators connect. Modulators (cyan) bend the operators below them; carriers "
                  "(pink) are what you hear",
                  {28, 150, 276, 26}});
    t.push_back ({K::knob, P::feedback, "FEEDBACK", Yellow,
                  "Operator 4 modulates itself: sine, then brighter, then saw-like, then noisy",
                  knobAt (34, 432)});
    t.push_back ({K::knob, P::transpose, "TRANSPOSE", Violet, "Whole-synth transpose in semitones",
                  knobAt (132, 432)});
    t.push_back (
        {K::knob, P::tune, "FINE TUNE", Violet, "Whole-synth fine tune in cents", knobAt (230, 432)});
    endSection ("Algorithm");

    for (int n = 0; n < ParameterSet::numOperators; ++n)
    {
        // n counts from 0 while the section names count from 1. For operator 4, n is 3 and the
        // shift is 303, so its knobs lie at y = 146 + 303 = 449.
        for (const auto& row : operatorRow)
            t.push_back ({row.kind, ParameterSet::operatorParam (n, row.field), row.caption, row.accent,
                          row.tooltip, row.bounds.translated (0, 101 * n)});
        endSection ("Op " + juce::String (n + 1));
    }

    // FILTER
    t.push_back (
        {K::segmented,
         P::filterSlope,
         "SLOPE",
         Violet,
         "12 dB: softer, rounder. 24 dB: the steeper ladder. The filter is wide open (and switched off) "
         "until you lower Cutoff or give it an envelope / LFO / wheel amount",
         {30, 730, 90, 26},
         {30, 714, 90, 16}});
    // The filter knobs step by 84 within a group and by 108 between groups: 234 + 108 = 342 starts
    // the modulation amounts, and 594 + 108 = 702 starts the envelope.
    t.push_back ({K::knob, P::filterCutoff, "CUTOFF", Violet,
                  "Low-pass cutoff on every voice. Wide open = filter off", knobAt (150, 718)});
    t.push_back ({K::knob, P::filterReso, "RESO", Violet,
                  "Resonance: a whistle at the cutoff. Rings by itself near the top in 24 dB",
                  knobAt (234, 718)});
    t.push_back ({K::knob, P::filterEnv, "ENV", Violet,
                  "How far the filter envelope opens (or, negative, closes) the cutoff: up to 8 octaves",
                  knobAt (342, 718)});
    t.push_back ({K::knob, P::filterKey, "KEY", Violet,
                  "Key follow: 100% = the cutoff tracks the keyboard exactly", knobAt (426, 718)});
    t.push_back ({K::knob, P::filterLfo, "LFO", Violet,
                  "LFO > cutoff (up to 4 octaves either way): wah and sweeps", knobAt (510, 718)});
    t.push_back ({K::knob, P::filterWheel, "MOD WHEEL", Violet,
                  "The mod wheel opens the filter (up to 4 octaves)", knobAt (594, 718)});
    t.push_back ({K::knob, P::filterAttack, "ATTACK", Orange, "Filter envelope attack", knobAt (702, 718)});
    t.push_back ({K::knob, P::filterDecay, "DECAY", Orange, "Filter envelope decay", knobAt (786, 718)});
    t.push_back (
        {K::knob, P::filterSustain, "SUSTAIN", Orange, "Filter envelope sustain", knobAt (870, 718)});
    t.push_back (
        {K::knob, P::filterRelease, "RELEASE", Orange, "Filter envelope release", knobAt (954, 718)});
    endSection ("Filter");

    // TONE
    t.push_back (
        {K::knob, P::brightness, "BRIGHTNESS", Mint,
         "Turns every modulator up or down together: the quickest way to make a patch brighter or mellower",
         knobAt (836, 574)});
    t.push_back ({K::knob, P::velBright, "VEL > BRIGHT", Mint, "Velocity makes all the modulators brighter",
                  knobAt (936, 574)});
    t.push_back ({K::knob, P::wheelBright, "MW > BRIGHT", Mint,
                  "The mod wheel opens up the modulators (up to +12 dB)", knobAt (1036, 574)});
    t.push_back ({K::knob, P::tone, "TONE", Mint,
                  "Gentle low-pass on the whole synth, to take the digital edge off", knobAt (1136, 574)});
    endSection ("Tone");

    // LFO
    t.push_back (
        {K::combo, P::lfoWave, "WAVE", {}, "LFO waveform. Random = sample & hold", {28, 572, 112, 24}});
    // The toggle and the division box together are as wide as the waveform box above them: 46 + 4
    // + 62 = 112.
    t.push_back (
        {K::toggle, P::lfoSync, "SYNC", Yellow, "Lock the LFO to the host tempo", {28, 618, 46, 24}});
    t.push_back ({K::combo, P::lfoDivision, "", {}, "Synced LFO cycle length", {78, 618, 62, 24}});
    // These knobs step by 66, the full knob width, so there is no gap to spare between them.
    t.push_back ({K::knob, P::lfoRate, "RATE", Yellow, "LFO speed (when Sync is off)", knobAt (150, 574)});
    t.push_back ({K::knob, P::lfoDelay, "DELAY", Yellow,
                  "The LFO fades in over this long after you start playing", knobAt (216, 574)});
    t.push_back ({K::knob, P::lfoPitch, "VIBRATO", Yellow, "LFO > pitch (cents)", knobAt (282, 574)});
    t.push_back ({K::knob, P::lfoAmp, "AM DEPTH", Yellow, "LFO > level of the operators with AM switched on",
                  knobAt (348, 574)});
    endSection ("LFO");

    // VOICE
    {
        // The caption box is given because the default for this kind is 14 high; this one is 16
        // high and still ends at the control's top edge, 554 + 16 = 570. The chorus buttons below
        // do the same.
        ControlEntry mode{K::segmented,
                          P::voiceMode,
                          "MODE",
                          Cyan,
                          "Poly: 16 voices. Mono: one voice, last-note priority",
                          {448, 570, 130, 26},
                          {448, 554, 130, 16}};
        mode.capitalChoices = true;
        t.push_back (mode);
    }
    // Bend bar and legato button share the width of the mode buttons above: 62 + 6 + 62 = 130.
    t.push_back ({K::toggle,
                  P::legato,
                  "LEGATO",
                  Cyan,
                  "Mono: overlapping notes don't retrigger, and glide only when they overlap",
                  {516, 620, 62, 24}});
    t.push_back ({K::bar,
                  P::bendRange,
                  "BEND",
                  Cyan,
                  "Pitch-bend range (semitones)",
                  {448, 620, 62, 24},
                  {448, 604, 62, 14}});
    // Both wheels have no caption, so their titles are made from their parameters' names.
    t.push_back (
        {K::wheel,
         P::modWheel,
         "",
         Violet,
         "On-screen mod wheel: does exactly what your hardware wheel (CC1) does. Drag it, automate it, or "
         "link it to a controller in FL. The thin line underneath lights up when CC1 actually arrives from "
         "your keyboard",
         {722, 533, 72, 12}});
    t.push_back (
        {K::wheel,
         P::pitchBend,
         "",
         Cyan,
         "On-screen pitch bend, scaled by BEND (the range, 2 semitones by default). Double-click to centre. "
         "Link your keyboard's pitch wheel to this in FL if its bend doesn't reach the plugin. The thin line "
         "underneath shows MIDI pitch bend actually arriving",
         {608, 533, 72, 12}});
    t.push_back ({K::knob, P::glide, "GLIDE", Cyan, "Portamento time", knobAt (594, 574)});
    t.push_back ({K::knob, P::spread, "SPREAD", Cyan, "Stereo spread of the voices", knobAt (660, 574)});
    t.push_back ({K::knob, P::wheelVibrato, "MW VIB", Cyan,
                  "Mod wheel adds this much LFO vibrato (up to a semitone)", knobAt (726, 574)});
    endSection ("Voice");

    // ARPEGGIO
    t.push_back ({K::toggle, P::arpOn, "ARP", Pink, "Arpeggiator on", {28, 854, 66, 26}});
    t.push_back ({K::toggle, P::arpHold, "HOLD", Pink, "Latch the chord", {28, 894, 66, 26}});
    t.push_back ({K::combo, P::arpMode, "MODE", {}, "Note order", {106, 860, 100, 24}});
    // A choice box needs 16 pixels above it for its caption. This one's starts at 910 - 16 = 894,
    // clear of the box above, which ends at 860 + 24 = 884.
    t.push_back (
        {K::combo, P::arpOctaves, "OCTAVES", {}, "How many octaves the pattern climbs", {106, 910, 100, 24}});
    t.push_back ({K::combo,
                  P::arpRate,
                  "RATE",
                  {},
                  "Step length (T = triplet). Locks to the host's beat",
                  {216, 860, 84, 24}});
    t.push_back ({K::knob, P::arpGate, "GATE", Pink, "Note length within each step", knobAt (312, 862)});
    endSection ("Arpeggio");

    // DELAY
    t.push_back ({K::toggle,
                  P::delaySync,
                  "SYNC",
                  Violet,
                  "Lock the delay time to the host tempo",
                  {410, 844, 84, 22}});
    t.push_back ({K::toggle,
                  P::delayPingPong,
                  "PING-PONG",
                  Violet,
                  "Echoes bounce left and right",
                  {410, 870, 84, 22}});
    // The caption takes y = 896 to 912, just under the ping-pong button, which ends at 870 + 22 =
    // 892.
    t.push_back ({K::combo,
                  P::delayDivision,
                  "TIME",
                  {},
                  "Synced delay time (T = triplet, D = dotted)",
                  {410, 912, 84, 24}});
    // Shares its caption with the box before it; they are separate parameters, and giveTitles
    // tells their titles apart.
    t.push_back ({K::knob, P::delayTime, "TIME", Violet, "Delay time when Sync is off", knobAt (504, 862)});
    t.push_back ({K::knob, P::delayFeedback, "FEEDBACK", Violet, "How many echoes", knobAt (570, 862)});
    t.push_back ({K::knob, P::delayTone, "TONE", Violet, "Darkens each repeat", knobAt (636, 862)});
    t.push_back ({K::knob, P::delayMix, "MIX", Violet,
                  "0% = off, 50% = dry and echoes both full, 100% = echoes only", knobAt (702, 862)});
    endSection ("Delay");

    // REVERB
    t.push_back ({K::knob, P::reverbSize, "SIZE", Violet, "Room size and decay time", knobAt (800, 862)});
    t.push_back (
        {K::knob, P::reverbDamping, "DAMPING", Violet, "Higher makes the tail darker", knobAt (866, 862)});
    t.push_back ({K::knob, P::reverbMix, "MIX", Violet,
                  "0% = off, 50% = dry and reverb both full, 100% = reverb only", knobAt (932, 862)});
    endSection ("Reverb");

    // OUTPUT
    {
        ControlEntry chorus{
            K::segmented,
            P::chorus,
            "CHORUS",
            Violet,
            "Two-mode BBD-style chorus: I is gentle, II is deeper, I+II is both. FM pianos love it",
            {1030, 856, 120, 26},
            {1030, 840, 120, 16}};
        chorus.capitalChoices = true;
        t.push_back (chorus);
    }
    t.push_back ({K::knob, P::output, "LEVEL", Text,
                  "Output level. A limiter and a soft safety clip keep big chords under 0 dB",
                  knobAt (1154, 862)});
    endSection ("Output");

    // Must follow the last endSection: every title starts with the section, and clashes are
    // counted over the whole table.
    giveTitles (t);
    return t;
}
} // namespace

juce::Rectangle<int> ControlEntry::captionArea() const
{
    // An empty rectangle means that no place was given, so a caption box of zero width or height
    // falls back to the default as well.
    if (! captionBounds.isEmpty())
        return captionBounds;

    // The default area is as wide as the control and ends at its top edge. The LFO waveform box at
    // {28, 572, 112, 24} gets {28, 556, 112, 16}, and the cutoff knob at y = 718 gets a caption
    // starting at 704.
    const int captionHeight = kind == Kind::combo ? 16 : 14;
    return {bounds.getX(), bounds.getY() - captionHeight, bounds.getWidth(), captionHeight};
}

// The table is built on the first call, and C++ makes that initialisation happen once even if
// threads race for it. It is const and lasts until the program ends, so callers may keep
// references to its entries.
const std::vector<ControlEntry>& controlTable()
{
    static const std::vector<ControlEntry> table = buildTable();
    return table;
}
