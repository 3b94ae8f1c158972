/*
 * Turns note, pedal and expression events into starts, changes and releases on a fixed set of
 * voices that share the renderer's lanes. A key press picks a slot in poly mode, or slot 0 through
 * a stack of held keys in mono mode. A key release reaches the voices through noteOff, either at
 * once or when the sustain pedal lifts. Two 16-bit masks per note record which channels hold the
 * key and which are kept by the pedal. Ages taken from a running note counter decide which voice
 * to steal and which one follows its channel's expression.
 */
#include "engine/VoicePool.h"

#include <algorithm>

VoicePool::VoicePool (const VoiceParams& voiceParams)
    : params (voiceParams)
{
    for (int slot = 0; slot < numVoices; ++slot)
        voices[(size_t) slot].bind (renderer.lanes, renderer.filters, slot);
}

void VoicePool::prepare (double sampleRate) noexcept
{
    renderer.prepare (sampleRate);
    for (auto& voice : voices)
        voice.prepare (sampleRate);
    coefficientInputs.forget();
    clearKeys();
}

void VoicePool::clearKeys() noexcept
{
    // Resetting the size is enough to empty the stack, because entries at or above it are not
    // read. The pedal state stays as it was.
    monoStackSize = 0;
    sustained.fill (0);
    keyDown.fill (0);
}

void VoicePool::applySettings (VoiceMode mode, bool legatoOn, float glideSecondsValue) noexcept
{
    if (mode != voiceMode)
    {
        // Poly notes are not put on the mono stack, so a voice carried over into mono mode could
        // not be ended by its own note off. Silencing everything first keeps the two kinds of
        // bookkeeping apart.
        allSoundOff();
        voiceMode = mode;
    }
    glideSeconds = glideSecondsValue;
    legato = legatoOn;
}

void VoicePool::computeEnvelopeCoefficients() noexcept
{
    const auto inputs = FmVoice::CoefficientInputs::from (params);
    // Compared once before the loop, so every active voice gets the same answer for this call.
    const bool changed = coefficientInputs.changed (inputs);

    for (auto& voice : voices)
        if (voice.isActive())
            voice.refreshEnvelopeCoefficients (inputs, changed);
}

void VoicePool::startVoice (int slot, int note, float velocity, float startPitch, float pan,
                            std::uint32_t voiceAge, int channel) noexcept
{
    voices[(size_t) slot].start (note, velocity, startPitch, pan, voiceAge, params);
    // Has to follow start, because takeChannel copies the age the voice has just been given.
    takeChannel (slot, channel);
}

void VoicePool::takeChannel (int slot, int channel) noexcept
{
    voiceChannel[(size_t) slot] = (std::uint8_t) channel;
    // Marks this voice as the newest on its channel, which is how setChannelExpression finds it.
    channelAge[(size_t) channel] = voices[(size_t) slot].getAge();
    applyExpression (slot, channelExpression[(size_t) channel]);
}

void VoicePool::applyExpression (int slot, const NoteExpression& expression) noexcept
{
    auto& lanes = renderer.lanes;
    lanes.noteBend[(size_t) slot] = expression.bendSemitones;
    lanes.pressureGain[(size_t) slot] = expression.pressureGain;
    lanes.cutoffOffset[(size_t) slot] = expression.cutoffOctaves;
}

NoteExpression VoicePool::getVoiceExpression (int slot) const noexcept
{
    const auto& lanes = renderer.lanes;
    return {lanes.noteBend[(size_t) slot], lanes.pressureGain[(size_t) slot],
            lanes.cutoffOffset[(size_t) slot]};
}

// Stores the values even when nothing sounds, so the channel's next note starts with them. Of the
// sounding voices only the newest follows: with ages 7 and 8 on one channel, channelAge is 8 and
// the voice aged 7 keeps its expression.
void VoicePool::setChannelExpression (int channel, const NoteExpression& expression) noexcept
{
    channelExpression[(size_t) channel] = expression;
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive() && voiceChannel[(size_t) slot] == channel &&
            voices[(size_t) slot].getAge() == channelAge[(size_t) channel])
            applyExpression (slot, expression);
}

void VoicePool::setPressureOfAll (float pressureGain) noexcept
{
    for (auto& expression : channelExpression)
        expression.pressureGain = pressureGain;
    for (int slot = 0; slot < numVoices; ++slot)
        renderer.lanes.pressureGain[(size_t) slot] = pressureGain;
}

// Matches the note on any channel and writes only the lane, so a later start in that slot reloads
// the pressure stored for its channel.
void VoicePool::setNotePressure (int note, float pressureGain) noexcept
{
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive() && voices[(size_t) slot].getNote() == note)
            renderer.lanes.pressureGain[(size_t) slot] = pressureGain;
}

void VoicePool::resetExpression() noexcept
{
    channelExpression.fill ({});
    for (int slot = 0; slot < numVoices; ++slot)
        applyExpression (slot, {});
}

void VoicePool::releaseVoice (int slot) noexcept { voices[(size_t) slot].release(); }

int VoicePool::chooseVoice (int note, int channel) const noexcept
{
    // A repeated note reuses its own slot, even during release, so one key on one channel does not
    // pile up voices.
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive() && voices[(size_t) slot].getNote() == note &&
            voiceChannel[(size_t) slot] == channel)
            return slot;

    for (int slot = 0; slot < numVoices; ++slot)
        if (! voices[(size_t) slot].isActive())
            return slot;

    // Oldest released voice, else oldest voice; a later slot wins only with a strictly smaller age.
    int candidate = -1;
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isReleased() &&
            (candidate < 0 || voices[(size_t) slot].getAge() < voices[(size_t) candidate].getAge()))
            candidate = slot;

    if (candidate >= 0)
        return candidate;

    candidate = 0;
    for (int slot = 1; slot < numVoices; ++slot)
        if (voices[(size_t) slot].getAge() < voices[(size_t) candidate].getAge())
            candidate = slot;
    return candidate;
}

void VoicePool::noteOn (int note, float velocity, int channel) noexcept
{
    // Leaves before any state changes, so an unmapped key neither counts as held nor becomes the
    // origin of a glide.
    if (! renderer.tuning.isMapped (note))
        return;

    keyDown[(size_t) note] |= channelBit (channel);
    // The finger holds the note again, so lifting the pedal must not end it.
    sustained[(size_t) note] &= (std::uint16_t) ~channelBit (channel);
    ++noteCounter;

    if (voiceMode == VoiceMode::poly)
    {
        const float startPitch = (glideSeconds > VoiceRenderer::minimumGlideSeconds && lastNote >= 0)
                                     ? (float) lastNote
                                     : (float) note;
        const int slot = chooseVoice (note, channel);
        startVoice (slot, note, velocity, startPitch, PanTable[(size_t) (slot % 8)], noteCounter, channel);
    }
    else
    {
        // Read before the push below, after which the stack is never empty.
        const bool wasHeld = monoStackSize > 0;
        // Removing the key first keeps it in the stack once and moves a repeated key to the top.
        removeFromMonoStack (stackKey (note, channel));
        monoStack[(size_t) monoStackSize++] = stackKey (note, channel);
        monoStart (note, velocity, wasHeld, channel);
    }

    lastVelocity = velocity;
    // Set last, because the start code above reads the previous note as its glide origin.
    lastNote = note;
}

void VoicePool::removeFromMonoStack (int key) noexcept
{
    const auto end = std::remove (monoStack.begin(), monoStack.begin() + monoStackSize, key);
    monoStackSize = (int) (end - monoStack.begin());
}

void VoicePool::monoStart (int note, float velocity, bool wasHeld, int channel) noexcept
{
    auto& voice = voices[0];
    // With legato on, a glide needs another key already held; with it off, every new note glides
    // once the time exceeds the minimum.
    const bool glideNow = glideSeconds > VoiceRenderer::minimumGlideSeconds && (! legato || wasHeld);

    if (legato && wasHeld && voice.isActive() && ! voice.isReleased())
    {
        // The sounding voice moves to the new note without a restart, and the new velocity is not
        // used.
        voice.changeNote (note, noteCounter, params);
        takeChannel (0, channel);
    }
    else
    {
        float startPitch = (float) note;
        if (glideNow)
            startPitch =
                voice.isActive() ? voice.getPitch() : (lastNote >= 0 ? (float) lastNote : (float) note);
        startVoice (0, note, velocity, startPitch, 0.0f, noteCounter, channel);
    }

    for (int slot = 1; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive())
            releaseVoice (slot);
}

// In mono mode only the top key sounds. With 60, 64 and 67 held, releasing 64 just drops it from
// the stack, and releasing 67 then brings back 60.
void VoicePool::noteOff (int note, int channel) noexcept
{
    if (voiceMode == VoiceMode::poly)
    {
        for (int slot = 0; slot < numVoices; ++slot)
        {
            const auto& voice = voices[(size_t) slot];
            if (voice.isActive() && ! voice.isReleased() && voice.getNote() == note &&
                voiceChannel[(size_t) slot] == channel)
                releaseVoice (slot);
        }
        return;
    }

    const int key = stackKey (note, channel);
    // Must be checked before the removal, which changes what is on top.
    const bool wasTop = monoStackSize > 0 && monoStack[(size_t) monoStackSize - 1] == key;
    removeFromMonoStack (key);

    if (! wasTop)
        return;

    if (monoStackSize > 0)
    {
        // Last-note priority: the most recent key still held sounds again.
        const int previous = monoStack[(size_t) monoStackSize - 1];
        // Undoes stackKey: the remainder is the note and the quotient the channel. The returning
        // note uses the velocity of the latest note on, not its own.
        monoStart (previous % numNotes, lastVelocity, true, previous / numNotes);
        lastNote = previous % numNotes;
    }
    else
    {
        for (int slot = 0; slot < numVoices; ++slot)
            if (voices[(size_t) slot].isActive())
                releaseVoice (slot);
    }
}

void VoicePool::keyUp (int note, int channel) noexcept
{
    keyDown[(size_t) note] &= (std::uint16_t) ~channelBit (channel);
    // While the pedal is down noteOff is postponed, so in mono mode the key also keeps its place
    // in the stack.
    if (sustainPedal)
        sustained[(size_t) note] |= channelBit (channel);
    else
        noteOff (note, channel);
}

void VoicePool::endChannelNotes (int channel) noexcept
{
    const auto bit = channelBit (channel);
    for (int note = 0; note < numNotes; ++note)
    {
        if (((keyDown[(size_t) note] | sustained[(size_t) note]) & bit) == 0)
            continue;
        keyDown[(size_t) note] &= (std::uint16_t) ~bit;
        sustained[(size_t) note] &= (std::uint16_t) ~bit;
        removeFromMonoStack (stackKey (note, channel));
    }

    if (voiceMode == VoiceMode::poly)
        for (int slot = 0; slot < numVoices; ++slot)
            if (voices[(size_t) slot].isActive() && ! voices[(size_t) slot].isReleased() &&
                voiceChannel[(size_t) slot] == channel)
                releaseVoice (slot);
}

void VoicePool::setSustainPedal (bool down) noexcept
{
    sustainPedal = down;
    if (down)
        return;

    for (int note = 0; note < numNotes; ++note)
    {
        // Walks a copy of the mask, dropping the lowest set bit each time, so clearing the stored
        // bits inside is harmless. A mask of binary 1010 visits channel 1, then channel 3.
        for (unsigned bits = sustained[(size_t) note]; bits != 0; bits &= bits - 1)
        {
            const int channel = lowestSetBit (bits);
            sustained[(size_t) note] &= (std::uint16_t) ~channelBit (channel);
            if ((keyDown[(size_t) note] & channelBit (channel)) == 0)
                noteOff (note, channel);
        }
    }
}

void VoicePool::allNotesOff() noexcept
{
    // Emptying the stack directly, without noteOff, prevents mono mode from falling back to an
    // older key.
    clearKeys();
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive())
            releaseVoice (slot);
}

void VoicePool::allSoundOff() noexcept
{
    clearKeys();
    for (auto& voice : voices)
        voice.kill();
}

// Counts keys kept by the pedal as well as those pressed, but not voices that are merely fading
// out.
bool VoicePool::anyNoteHeld() const noexcept
{
    for (int note = 0; note < numNotes; ++note)
        if ((keyDown[(size_t) note] | sustained[(size_t) note]) != 0)
            return true;
    return false;
}

// Released voices count until they become inactive.
int VoicePool::countActiveVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const FmVoice& v) { return v.isActive(); });
}
