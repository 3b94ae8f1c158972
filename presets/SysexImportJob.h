#pragma once

#include "presets/SysexImport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** One SysEx import (SysexImport::importBank) on a thread of its own, so that a bank of thousands
    of voices never holds up the thread that asked for it. The import touches only the files and
    this object: the owner reads the progress and, once finished, the result, from any one
    thread. Deleting the job asks the import to stop after the voice being written and waits for
    that; every preset written until then is a whole file. */
class SysexImportJob
{
public:
    SysexImportJob (const juce::File& bankFile, const juce::File& presetRoot, const juce::String& into,
                    const juce::Identifier& stateType, const juce::String& extension);
    ~SysexImportJob();

    /** Starts the import; once only. */
    void start();

    /** Asks the import to stop after the voice being written; it finishes then as stopped. */
    void stop() noexcept { progress.stop = true; }

    /** Voices written or failed so far, and the voices in the file (0 until it is read). */
    int getVoicesDone() const noexcept { return progress.voicesDone.load(); }
    int getVoicesTotal() const noexcept { return progress.voicesTotal.load(); }

    /** 0 to 1, for a progress bar. */
    double getFraction() const noexcept;

    /** True once the import has ended and the result may be read. */
    bool isFinished() const noexcept { return finished.load (std::memory_order_acquire); }

    /** The import's result; only once isFinished(). */
    const SysexImport::Result& getResult() const noexcept { return result; }

    const juce::File& getBankFile() const noexcept { return bankFile; }

private:
    class Worker;

    const juce::File bankFile, presetRoot;
    const juce::String into;
    const juce::Identifier stateType;
    const juce::String extension;

    SysexImport::Progress progress;
    SysexImport::Result result;
    std::atomic<bool> finished{false};
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (SysexImportJob)
};
