#include "plugin/OrvaneFMProcessor.h"
#include "tools/render/Renderer.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<int> stopSignal{0};

void requestStop (int signalNumber) { stopSignal.store (signalNumber); }

/** SIGINT and SIGTERM ask the render to stop, so that it can remove its temporary file. */
void catchStopSignals (bool enable)
{
    struct sigaction action
    {
    };
    action.sa_handler = enable ? requestStop : SIG_DFL;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = OfflineRender::parseArguments (args, error);
    if (! options)
    {
        std::cerr << "orvane-render: " << error << " (see --help)" << std::endl;
        return 1;
    }
    if (options->showHelp)
    {
        std::cout << OfflineRender::usage();
        return 0;
    }

    if (options->importBank != juce::File())
    {
        OrvaneFMProcessor processor;
        juce::StringArray lines, problems;
        const bool imported = OfflineRender::importBank (
            *options, processor.getPresetManager().getPresetFolder(), lines, problems);
        for (const auto& line : lines)
            std::cout << line << std::endl;
        for (const auto& problem : problems)
            std::cerr << "orvane-render: " << problem << std::endl;
        return imported ? 0 : 1;
    }

    if (options->listPresets)
    {
        OrvaneFMProcessor processor;
        for (const auto& name : processor.getPresetManager().getPresetNames())
            std::cout << name << std::endl;
        return 0;
    }

    std::optional<OfflineRender::Sequence> sequence;
    if (options->midiFile == juce::File())
        sequence = OfflineRender::demoPhrase();
    else
        sequence = OfflineRender::loadMidiFile (options->midiFile, error);

    if (! sequence)
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 1;
    }

    OrvaneFMProcessor processor;

    if (options->preset.isNotEmpty() &&
        ! OfflineRender::applyPreset (processor.getPresetManager(), options->preset, error))
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 1;
    }

    if (! OfflineRender::applyTuning (processor, *options, error))
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 1;
    }
    OfflineRender::applyMpe (processor, *options);

    juce::Array<juce::File> inputs;
    if (options->midiFile != juce::File())
        inputs.add (options->midiFile);
    for (const auto& file : {options->scaleFile, options->mappingFile})
        if (file != juce::File())
            inputs.add (file);
    if (options->preset.isNotEmpty())
        inputs.addArray (OfflineRender::presetFilesFor (processor.getPresetManager(), options->preset));

    if (! OfflineRender::checkOutputIsNotAnInput (options->outputFile, inputs, error))
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 1;
    }

    // A percentage redrawn in place on a terminal; in a log one line before and the result after.
    const auto seconds = sequence->lengthSeconds() + options->tailSeconds;
    const bool showProgress = seconds > 5.0 && seconds <= options->maximumSeconds;
    const bool terminal = isatty (STDERR_FILENO) != 0;
    int lastPercent = -1;

    if (showProgress && ! terminal)
        std::cerr << "rendering " << juce::String (seconds, 2) << " s to "
                  << options->outputFile.getFullPathName() << std::endl;

    const auto progress = [&] (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);
        if (showProgress && terminal && percent != lastPercent)
        {
            lastPercent = percent;
            std::cerr << "\rrendering " << percent << "%" << std::flush;
        }
        return stopSignal.load() == 0;
    };

    catchStopSignals (true);
    const bool ok = OfflineRender::render (processor, *sequence, *options, error, progress);
    catchStopSignals (false);
    if (showProgress && terminal)
        std::cerr << std::endl;

    if (! ok)
    {
        std::cerr << "orvane-render: " << error << std::endl;
        // Ended by a signal: end the way that signal ends a program, for the caller to see.
        if (const auto signalNumber = stopSignal.load(); signalNumber != 0)
            raise (signalNumber);
        return 2;
    }

    std::cout << "rendered " << juce::String (seconds, 2) << " s to "
              << options->outputFile.getFullPathName();
    if (options->preset.isNotEmpty())
        std::cout << " with preset " << processor.getPresetManager().getCurrentPresetName();
    std::cout << std::endl;
    return 0;
}
