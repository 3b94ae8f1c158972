#include "engine/VoicePool.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A pool over the construction-default snapshot: every operator at full level with sustain 1,
// so voices sound until released.
template <typename Pool> struct PoolRigWith
{
    VoiceParams params;
    Pool pool{params};

    PoolRigWith() { pool.prepare (48000.0); }

    void render (int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float l = 0.0f, r = 0.0f;
            pool.renderSample (l, r);
        }
    }

    // One letter per slot: '.' inactive, 'H' held, 'R' released; then the notes of active slots.
    std::string describe() const
    {
        std::string s;
        for (int slot = 0; slot < VoicePool::numVoices; ++slot)
        {
            const auto& v = pool.getVoice (slot);
            s += ! v.isActive() ? '.' : (v.isReleased() ? 'R' : 'H');
        }
        return s;
    }

    int slotOf (int note) const
    {
        for (int slot = 0; slot < VoicePool::numVoices; ++slot)
            if (pool.getVoice (slot).isActive() && pool.getVoice (slot).getNote() == note)
                return slot;
        return -1;
    }
};

using PoolRig = PoolRigWith<VoicePool>;

// A pool that computes every active voice's coefficients in every block: the reference for the
// kept ones.
struct RecomputingPool : VoicePool
{
    using VoicePool::VoicePool;

    void computeEnvelopeCoefficients() noexcept
    {
        forgetCoefficientInputs();
        VoicePool::computeEnvelopeCoefficients();
    }
};

struct PoolEvent
{
    char kind; // 'n' note-on, 'f' key up, 'P' pedal down, 'p' pedal up, 'r' render 100 samples
    int note = 0;
};

struct PoolCase
{
    const char* name;
    std::vector<PoolEvent> events;
    std::string expectedSlots;
    std::vector<std::pair<int, int>> expectedNoteSlots; // (note, slot), slot −1 for no voice
};

std::vector<PoolEvent> sixteenNotes()
{
    std::vector<PoolEvent> events;
    for (int note = 60; note < 76; ++note)
        events.push_back ({'n', note});
    return events;
}

std::vector<PoolEvent> concat (std::vector<PoolEvent> a, const std::vector<PoolEvent>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TEST (VoicePool, PolyAllocationTable)
{
    const std::vector<PoolCase> cases = {
        {"free voices fill from slot 0",
         {{'n', 60}, {'n', 64}, {'n', 67}},
         "HHH.............",
         {{60, 0}, {64, 1}, {67, 2}}},
        {"the same key restarts its own voice",
         {{'n', 60}, {'n', 64}, {'f', 60}, {'n', 60}},
         "HH..............",
         {{60, 0}, {64, 1}}},
        {"a 17th note steals the oldest",
         concat (sixteenNotes(), {{'n', 90}}),
         "HHHHHHHHHHHHHHHH",
         {{90, 0}, {60, -1}}},
        {"released voices are taken first, the oldest of them",
         concat (sixteenNotes(), {{'f', 70}, {'f', 63}, {'n', 90}}),
         "HHHHHHHHHHRHHHHH",
         {{90, 3}, {70, 10}}},
        {"a note-off without a voice does nothing",
         {{'n', 60}, {'f', 61}, {'f', 127}},
         "H...............",
         {{60, 0}}},
        {"the pedal holds released keys", {{'P'}, {'n', 60}, {'f', 60}, {'n', 64}}, "HH..............", {}},
        {"pedal up releases keys that are up, not keys still held",
         {{'P'}, {'n', 60}, {'f', 60}, {'n', 64}, {'p'}},
         "RH..............",
         {}},
        {"a sustained key struck again is held again",
         {{'P'}, {'n', 60}, {'f', 60}, {'n', 60}, {'p'}},
         "H...............",
         {}},
    };

    for (const auto& c : cases)
    {
        PoolRig rig;
        for (const auto& e : c.events)
        {
            switch (e.kind)
            {
            case 'n':
                rig.pool.noteOn (e.note, 0.8f);
                break;
            case 'f':
                rig.pool.keyUp (e.note);
                break;
            case 'P':
                rig.pool.setSustainPedal (true);
                break;
            case 'p':
                rig.pool.setSustainPedal (false);
                break;
            default:
                rig.render (100);
                break;
            }
        }
        EXPECT_EQ (rig.describe(), c.expectedSlots) << c.name;
        for (const auto& [note, slot] : c.expectedNoteSlots)
            EXPECT_EQ (rig.slotOf (note), slot) << c.name << ": note " << note;
    }
}

TEST (VoicePool, PolyGlideStartsFromThePreviousNote)
{
    PoolRig rig;
    rig.params.glideSeconds = 0.1f;
    rig.params.glideCoefficient = std::exp (-3.0f / (48000.0f * 0.1f));
    rig.pool.applySettings (VoiceMode::poly, false, 0.1f);

    rig.pool.noteOn (60, 1.0f);
    EXPECT_EQ (rig.pool.getVoice (0).getPitch(), 60.0f); // the first note ever has nothing to glide from
    rig.pool.keyUp (60);
    rig.pool.noteOn (72, 1.0f);
    EXPECT_EQ (rig.pool.getVoice (1).getPitch(), 60.0f);
    rig.render (4800);
    EXPECT_NEAR (rig.pool.getVoice (1).getPitch(), 72.0f - 12.0f * std::exp (-3.0f), 0.01f);
}

TEST (VoicePool, MonoLastNotePriorityRetriggersWithTheLatestVelocity)
{
    PoolRig rig;
    rig.params.glideSeconds = 0.05f;
    rig.params.glideCoefficient = std::exp (-3.0f / (48000.0f * 0.05f));
    rig.pool.applySettings (VoiceMode::mono, false, 0.05f);
    const auto& voice = rig.pool.getVoice (0);

    rig.pool.noteOn (60, 0.5f);
    rig.render (4800);
    rig.pool.noteOn (64, 0.9f);
    EXPECT_EQ (voice.getNote(), 64);
    EXPECT_EQ (voice.getEnvelope (0).getStage(), EnvelopeStage::Attack); // retriggered
    EXPECT_EQ (voice.getPitch(), 60.0f);                                 // slides from the current pitch
    rig.render (4800);

    rig.pool.keyUp (64);
    EXPECT_EQ (voice.getNote(), 60);
    EXPECT_EQ (voice.getVelocity(), 0.9f);
    EXPECT_EQ (voice.getEnvelope (0).getStage(), EnvelopeStage::Attack);
    EXPECT_NEAR (voice.getPitch(), 64.0f, 0.02f);
    EXPECT_EQ (rig.pool.getLastNote(), 60);

    // A key that is not on top only leaves the stack.
    rig.pool.noteOn (67, 0.7f);
    rig.pool.keyUp (60);
    EXPECT_EQ (voice.getNote(), 67);
    EXPECT_EQ (rig.pool.getMonoStackSize(), 1);
    rig.pool.keyUp (67);
    EXPECT_TRUE (voice.isReleased());
    EXPECT_EQ (rig.describe(), "R...............");
}

TEST (VoicePool, MonoLegatoChangesPitchWithoutRetrigger)
{
    PoolRig rig;
    rig.pool.applySettings (VoiceMode::mono, true, 0.0f);
    const auto& voice = rig.pool.getVoice (0);

    rig.pool.noteOn (60, 0.5f);
    rig.render (4800);
    rig.pool.noteOn (64, 1.0f);
    EXPECT_EQ (voice.getNote(), 64);
    EXPECT_EQ (voice.getVelocity(), 0.5f);
    EXPECT_EQ (voice.getEnvelope (0).getStage(), EnvelopeStage::Decay);
    rig.render (1);
    EXPECT_EQ (voice.getPitch(), 64.0f); // glide off: the pitch jumps on the next sample

    // After all keys were let go, a note retriggers and does not slide, glide or not.
    rig.params.glideSeconds = 0.1f;
    rig.pool.applySettings (VoiceMode::mono, true, 0.1f);
    rig.pool.keyUp (64);
    rig.pool.keyUp (60);
    rig.render (100);
    rig.pool.noteOn (72, 1.0f);
    EXPECT_EQ (voice.getEnvelope (0).getStage(), EnvelopeStage::Attack);
    EXPECT_EQ (voice.getPitch(), 72.0f);
}

TEST (VoicePool, MonoKeyReleasedUnderThePedalStaysOnTheStack)
{
    PoolRig rig;
    rig.pool.applySettings (VoiceMode::mono, false, 0.0f);
    rig.pool.setSustainPedal (true);
    rig.pool.noteOn (60, 1.0f);
    rig.pool.keyUp (60);
    EXPECT_EQ (rig.pool.getMonoStackSize(), 1);
    EXPECT_FALSE (rig.pool.getVoice (0).isReleased());
    rig.pool.setSustainPedal (false);
    EXPECT_EQ (rig.pool.getMonoStackSize(), 0);
    EXPECT_TRUE (rig.pool.getVoice (0).isReleased());
}

TEST (VoicePool, ModeSwitchAndAllSoundOffSilenceAtOnce)
{
    PoolRig rig;
    for (int note = 40; note < 50; ++note)
        rig.pool.noteOn (note, 1.0f);
    rig.pool.applySettings (VoiceMode::mono, false, 0.0f);
    EXPECT_EQ (rig.pool.countActiveVoices(), 0);

    rig.pool.noteOn (40, 1.0f);
    rig.pool.allSoundOff();
    EXPECT_EQ (rig.pool.countActiveVoices(), 0);
    EXPECT_EQ (rig.pool.getMonoStackSize(), 0);
}

TEST (VoicePool, AllNotesOffLeavesNothingStuck)
{
    for (const auto mode : {VoiceMode::poly, VoiceMode::mono})
    {
        PoolRig rig;
        rig.pool.applySettings (mode, false, 0.0f);
        rig.pool.setSustainPedal (true);
        for (int note = 0; note < 128; ++note)
            rig.pool.noteOn (note, 1.0f);
        rig.pool.allNotesOff();
        EXPECT_FALSE (rig.pool.anyNoteHeld());
        EXPECT_EQ (rig.pool.getMonoStackSize(), 0);
        rig.render (48000);
        EXPECT_EQ (rig.pool.countActiveVoices(), 0) << indexOf (mode);
    }
}
} // namespace

// Keeping a voice's coefficients from block to block must give what computing them every block
// gives: each setting they come from is changed in turn between blocks while voices sound, one
// voice glides legato to another key (the envelopes' rate scaling follows the key) and another
// note starts, and both pools must render the same bits.
TEST (VoicePool, KeptCoefficientsRenderWhatRecomputedOnesRender)
{
    PoolRig kept;
    PoolRigWith<RecomputingPool> computed;

    const auto forBoth = [&] (auto&& change)
    {
        change (kept);
        change (computed);
    };
    const auto block = [&] (int step)
    {
        kept.pool.computeEnvelopeCoefficients();
        computed.pool.computeEnvelopeCoefficients();
        for (int i = 0; i < 64; ++i)
        {
            float keptLeft = 0.0f, keptRight = 0.0f, left = 0.0f, right = 0.0f;
            kept.pool.renderSample (keptLeft, keptRight);
            computed.pool.renderSample (left, right);
            ASSERT_EQ (std::memcmp (&keptLeft, &left, sizeof (float)), 0)
                << "step " << step << ", sample " << i;
            ASSERT_EQ (std::memcmp (&keptRight, &right, sizeof (float)), 0)
                << "step " << step << ", sample " << i;
        }
    };

    forBoth (
        [] (auto& rig)
        {
            for (auto& op : rig.params.operators)
            {
                op.sustain = 0.6f;
                op.decay = 0.2f;
                op.rateScaling = 0.5f;
                op.levelScaling = 0.3f;
            }
            rig.params.operators[1].wave = OperatorWave::saw;
            rig.params.velocityBrightness = 0.4f;
            rig.params.filterActive = true;
            rig.pool.noteOn (48, 0.7f);
            rig.pool.noteOn (72, 0.3f);
        });
    block (-1);

    using Change = void (*) (VoiceParams&);
    const Change changes[] = {
        [] (VoiceParams& p) { p.operators[0].ratio = 2.0f; },
        [] (VoiceParams& p) { p.operators[1].detuneCents = 7.0f; },
        [] (VoiceParams& p) { p.operators[2].levelGain = 0.5f; },
        [] (VoiceParams& p) { p.operators[3].velocitySensitivity = 1.0f; },
        [] (VoiceParams& p) { p.operators[0].attack = 0.5f; },
        [] (VoiceParams& p) { p.operators[1].decay = 2.0f; },
        [] (VoiceParams& p) { p.operators[2].sustain = 0.2f; },
        [] (VoiceParams& p) { p.operators[3].release = 1.5f; },
        [] (VoiceParams& p) { p.operators[0].rateScaling = 1.0f; },
        [] (VoiceParams& p) { p.operators[1].levelScaling = 1.0f; },
        [] (VoiceParams& p) { p.operators[2].wave = OperatorWave::saw; }, // from a sine: table levels needed
        [] (VoiceParams& p) { p.filterAttack = 0.3f; },
        [] (VoiceParams& p) { p.filterDecay = 0.05f; },
        [] (VoiceParams& p) { p.filterSustain = 0.9f; },
        [] (VoiceParams& p) { p.filterRelease = 0.02f; },
        [] (VoiceParams& p) { p.velocityBrightness = 1.0f; },
        [] (VoiceParams& p) { p.spread = 1.0f; },
    };
    int step = 0;
    for (const auto change : changes)
    {
        forBoth ([change] (auto& rig) { change (rig.params); });
        block (step++);
        block (step++);
    }

    forBoth (
        [] (auto& rig)
        {
            rig.pool.allSoundOff();
            rig.pool.applySettings (VoiceMode::mono, true, 0.0f);
            rig.pool.noteOn (40, 0.8f);
        });
    block (step++);
    forBoth ([] (auto& rig) { rig.pool.noteOn (88, 0.8f); }); // legato: the key changes, no restart
    block (step++);
    block (step++);
    forBoth ([] (auto& rig) { rig.pool.keyUp (88); });
    block (step++);
    block (step++);
}

// The kept coefficients are safe only while every input of their computation is compared: a
// change of any word of the inputs, each field in turn, must count as a change.
TEST (VoicePool, EveryCoefficientInputIsCompared)
{
    using Inputs = FmVoice::CoefficientInputs;
    static_assert (sizeof (Inputs) % sizeof (std::uint32_t) == 0);
    VoiceParams params;
    params.operators[2].wave = OperatorWave::saw;
    const auto inputs = Inputs::from (params);

    for (size_t word = 0; word < sizeof (Inputs) / sizeof (std::uint32_t); ++word)
    {
        ChangeDetector<Inputs> detector;
        EXPECT_TRUE (detector.changed (inputs)) << "nothing seen yet";
        EXPECT_FALSE (detector.changed (inputs)) << word;

        auto other = inputs;
        std::uint32_t bits = 0;
        auto* at = reinterpret_cast<unsigned char*> (&other) + word * sizeof (bits);
        std::memcpy (&bits, at, sizeof (bits));
        bits ^= 1u;
        std::memcpy (at, &bits, sizeof (bits));
        EXPECT_TRUE (detector.changed (other)) << "word " << word;
        EXPECT_TRUE (detector.changed (inputs)) << "word " << word << " back";

        detector.forget();
        EXPECT_TRUE (detector.changed (inputs)) << "after forget";
    }
}

namespace
{
// A mono engine with a single sine carrier: the voice sits in slot 0.
struct MonoRig : EngineTest::EngineRig
{
    MonoRig (bool legatoOn, float glideMs)
    {
        singleSineCarrier();
        set (EngineTest::P::voiceMode, 1.0f);
        set (EngineTest::P::legato, legatoOn ? 1.0f : 0.0f);
        set (EngineTest::P::glide, glideMs);
        render (1); // the switch to mono cuts all sound, so it comes before the first note
    }

    const FmVoice& voice() const { return engine.getPool().getVoice (0); }
};
} // namespace

TEST (MonoGlide, StartsFromTheGlidedPitchAndGlidesEveryNonLegatoNote)
{
    MonoRig rig (false, 100.0f);
    rig.set (0, EngineTest::F::release, 0.01f);

    rig.noteOn (48);
    rig.render (4800);
    rig.noteOn (60);
    rig.render (480); // a tenth of the glide time: about 3 of the 12 semitones covered
    const float midGlide = rig.voice().getPitch();
    ASSERT_GT (midGlide, 49.0f);
    ASSERT_LT (midGlide, 59.0f);

    // A new key glides on from where the pitch is, not from the note it was heading for.
    rig.noteOn (72);
    EXPECT_EQ (rig.voice().getPitch(), midGlide);
    EXPECT_EQ (rig.voice().getNote(), 72);

    // Without legato, a note after every key was let go (and the voice had ended) still glides,
    // from the last note played.
    rig.noteOff (48);
    rig.noteOff (60);
    rig.noteOff (72);
    rig.render (9600);
    ASSERT_FALSE (rig.voice().isActive());
    rig.noteOn (55);
    EXPECT_EQ (rig.voice().getPitch(), 72.0f);
    rig.render (480);
    EXPECT_GT (rig.voice().getPitch(), 55.5f);
    EXPECT_LT (rig.voice().getPitch(), 71.0f);

    // Released but still sounding: from the voice's own glided pitch.
    rig.noteOff (55);
    rig.render (48);
    ASSERT_TRUE (rig.voice().isActive());
    const float releasedPitch = rig.voice().getPitch();
    rig.noteOn (80);
    EXPECT_EQ (rig.voice().getPitch(), releasedPitch);
}

TEST (MonoPriority, ReleasingAKeyBelowTheTopChangesNothingAndLeavesTheStack)
{
    MonoRig rig (false, 0.0f);
    rig.set (0, EngineTest::F::decay, 0.01f);
    rig.set (0, EngineTest::F::sustain, 0.5f);

    for (const int note : {60, 64, 67})
    {
        rig.noteOn (note);
        rig.render (2400);
    }
    const auto before = EngineTest::peak (EngineTest::leftChannel (rig.render (480)));
    ASSERT_EQ (rig.voice().getEnvelope (0).getStage(), EnvelopeStage::Decay);

    // 64 is not on top: 67 keeps sounding, neither retriggered nor louder.
    rig.noteOff (64);
    EXPECT_EQ (rig.voice().getNote(), 67);
    EXPECT_EQ (rig.voice().getEnvelope (0).getStage(), EnvelopeStage::Decay);
    const auto after = EngineTest::leftChannel (rig.render (2400));
    EXPECT_NEAR (EngineTest::peak (after), before, before * 0.01f);
    EXPECT_NEAR (EngineTest::measureFrequency (after, 48000.0), 440.0 * std::exp2 (-2.0 / 12.0), 1.0);

    // Releasing the top now returns to 60: 64 left the stack when its key came up.
    rig.noteOff (67);
    EXPECT_EQ (rig.voice().getNote(), 60);
    rig.render (480);
    EXPECT_NEAR (EngineTest::measureFrequency (EngineTest::leftChannel (rig.render (4800)), 48000.0),
                 440.0 * std::exp2 (-9.0 / 12.0), 0.5);
}

TEST (MonoLegato, ANoteChangeTakesTheLevelScalingOfTheNewNote)
{
    // Level scaling 1: note 72 plays at a quarter of the gain of note 60, from its first sample on.
    // With sustain 1 a retrigger at full level changes nothing else, so the legato change must
    // sound exactly as the retriggered note does, within the block where it happens as after it.
    const auto play = [] (bool legatoOn)
    {
        MonoRig rig (legatoOn, 0.0f);
        rig.set (0, EngineTest::F::levelScale, 1.0f);
        rig.noteOn (60);
        return EngineTest::leftChannel (rig.render (4800,
                                                    [&rig] (int i)
                                                    {
                                                        if (i == 2400 + 17) // inside a block
                                                            rig.noteOn (72);
                                                    }));
    };
    const auto retriggered = play (false);
    const auto legato = play (true);
    for (size_t i = 2400; i < legato.size(); ++i)
        ASSERT_NEAR (legato[i], retriggered[i], 1.0e-6f) << i;

    float atMiddleC = 0.0f, after = 0.0f;
    for (size_t i = 1200; i < 2400; ++i)
        atMiddleC = std::max (atMiddleC, std::abs (legato[i]));
    for (size_t i = 3600; i < legato.size(); ++i)
        after = std::max (after, std::abs (legato[i]));
    EXPECT_NEAR (after / atMiddleC, 0.25f, 0.0025f);
}
