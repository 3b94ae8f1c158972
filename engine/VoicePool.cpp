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
    monoStackSize = 0;
    sustained.fill (false);
    keyDown.fill (false);
}

void VoicePool::applySettings (VoiceMode mode, bool legatoOn, float glideSecondsValue) noexcept
{
    if (mode != voiceMode)
    {
        allSoundOff();
        voiceMode = mode;
    }
    glideSeconds = glideSecondsValue;
    legato = legatoOn;
}

void VoicePool::computeEnvelopeCoefficients() noexcept
{
    const auto inputs = FmVoice::CoefficientInputs::from (params);
    const bool changed = coefficientInputs.changed (inputs);

    for (auto& voice : voices)
        if (voice.isActive())
            voice.refreshEnvelopeCoefficients (inputs, changed);
}

void VoicePool::startVoice (int slot, int note, float velocity, float startPitch, float pan,
                            std::uint32_t voiceAge) noexcept
{
    voices[(size_t) slot].start (note, velocity, startPitch, pan, voiceAge, params);
}

void VoicePool::releaseVoice (int slot) noexcept { voices[(size_t) slot].release(); }

int VoicePool::chooseVoice (int note) const noexcept
{
    for (int slot = 0; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive() && voices[(size_t) slot].getNote() == note)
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

void VoicePool::noteOn (int note, float velocity) noexcept
{
    if (! renderer.tuning.isMapped (note))
        return;

    keyDown[(size_t) note] = true;
    sustained[(size_t) note] = false;
    ++noteCounter;

    if (voiceMode == VoiceMode::poly)
    {
        const float startPitch = (glideSeconds > VoiceRenderer::minimumGlideSeconds && lastNote >= 0)
                                     ? (float) lastNote
                                     : (float) note;
        const int slot = chooseVoice (note);
        startVoice (slot, note, velocity, startPitch, PanTable[(size_t) (slot % 8)], noteCounter);
    }
    else
    {
        const bool wasHeld = monoStackSize > 0;
        removeFromMonoStack (note);
        monoStack[(size_t) monoStackSize++] = note;
        monoStart (note, velocity, wasHeld);
    }

    lastVelocity = velocity;
    lastNote = note;
}

void VoicePool::removeFromMonoStack (int note) noexcept
{
    const auto end = std::remove (monoStack.begin(), monoStack.begin() + monoStackSize, note);
    monoStackSize = (int) (end - monoStack.begin());
}

void VoicePool::monoStart (int note, float velocity, bool wasHeld) noexcept
{
    auto& voice = voices[0];
    const bool glideNow = glideSeconds > VoiceRenderer::minimumGlideSeconds && (! legato || wasHeld);

    if (legato && wasHeld && voice.isActive() && ! voice.isReleased())
    {
        voice.changeNote (note, noteCounter, params);
    }
    else
    {
        float startPitch = (float) note;
        if (glideNow)
            startPitch =
                voice.isActive() ? voice.getPitch() : (lastNote >= 0 ? (float) lastNote : (float) note);
        startVoice (0, note, velocity, startPitch, 0.0f, noteCounter);
    }

    for (int slot = 1; slot < numVoices; ++slot)
        if (voices[(size_t) slot].isActive())
            releaseVoice (slot);
}

void VoicePool::noteOff (int note) noexcept
{
    if (voiceMode == VoiceMode::poly)
    {
        for (int slot = 0; slot < numVoices; ++slot)
        {
            const auto& voice = voices[(size_t) slot];
            if (voice.isActive() && ! voice.isReleased() && voice.getNote() == note)
                releaseVoice (slot);
        }
        return;
    }

    const bool wasTop = monoStackSize > 0 && monoStack[(size_t) monoStackSize - 1] == note;
    removeFromMonoStack (note);

    if (! wasTop)
        return;

    if (monoStackSize > 0)
    {
        // Last-note priority: the most recent key still held sounds again.
        const int previous = monoStack[(size_t) monoStackSize - 1];
        monoStart (previous, lastVelocity, true);
        lastNote = previous;
    }
    else
    {
        for (int slot = 0; slot < numVoices; ++slot)
            if (voices[(size_t) slot].isActive())
                releaseVoice (slot);
    }
}

void VoicePool::keyUp (int note) noexcept
{
    keyDown[(size_t) note] = false;
    if (sustainPedal)
        sustained[(size_t) note] = true;
    else
        noteOff (note);
}

void VoicePool::setSustainPedal (bool down) noexcept
{
    sustainPedal = down;
    if (down)
        return;

    for (int note = 0; note < numNotes; ++note)
    {
        if (sustained[(size_t) note])
        {
            sustained[(size_t) note] = false;
            if (! keyDown[(size_t) note])
                noteOff (note);
        }
    }
}

void VoicePool::allNotesOff() noexcept
{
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

bool VoicePool::anyNoteHeld() const noexcept
{
    for (int note = 0; note < numNotes; ++note)
        if (keyDown[(size_t) note] || sustained[(size_t) note])
            return true;
    return false;
}

int VoicePool::countActiveVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const FmVoice& v) { return v.isActive(); });
}
