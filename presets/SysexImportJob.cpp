/*
 * Runs one bank import on a background thread and lets its owner follow or stop it. The worker
 * writes into the job itself, so the destructor asks it to stop and waits before the members go.
 */
#include "presets/SysexImportJob.h"

class SysexImportJob::Worker : public juce::Thread
{
public:
    explicit Worker (SysexImportJob& j)
        : juce::Thread ("SysEx import")
        , job (j)
    {
    }

    void run() override
    {
        job.result = SysexImport::importBank (job.bankFile, job.presetRoot, job.into, job.stateType,
                                              job.extension, &job.progress);
        // Stored last, with release order: a thread that reads it as true with acquire order also
        // sees the complete result.
        job.finished.store (true, std::memory_order_release);
    }

private:
    SysexImportJob& job;
};

SysexImportJob::SysexImportJob (const juce::File& bank, const juce::File& root, const juce::String& folder,
                                const juce::Identifier& type, const juce::String& ext)
    : bankFile (bank)
    , presetRoot (root)
    , into (folder)
    , stateType (type)
    , extension (ext)
{
}

SysexImportJob::~SysexImportJob()
{
    stop();
    if (worker != nullptr)
        worker->stopThread (-1); // one voice at most: the import looks at the request before each
}

void SysexImportJob::start()
{
    // One job runs one import; a later call does nothing, even after the end.
    if (worker != nullptr)
        return;
    worker = std::make_unique<Worker> (*this);
    worker->startThread();
}

double SysexImportJob::getFraction() const noexcept
{
    const auto total = getVoicesTotal();
    return total > 0 ? juce::jlimit (0.0, 1.0, (double) getVoicesDone() / total) : 0.0;
}
