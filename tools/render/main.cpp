/*
 * Command-line front end that turns a MIDI sequence into an audio file, or prints help, imports a
 * bank or lists presets instead. Arguments are parsed first, and each of the other modes returns
 * before any sequence is loaded. A render then loads the sequence, sets up one processor with
 * preset, tuning and per-note expression, checks the output path against the inputs, and renders.
 * The signal handler and the progress callback share one atomic, which is how Ctrl-C reaches the
 * render loop. Exit codes are 0 for success, 1 for a failed setup or import and 2 for a failed
 * render, unless a signal stopped it.
 */
#include "files/Result.h"
#include "plugin/OrvaneFMProcessor.h"
#include "tools/render/Renderer.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
// 0 means no stop was asked for; otherwise it holds the signal's number, which main needs again to
// end the process with it.
std::atomic<int> stopSignal{0};

// Runs inside a signal handler, where little is allowed, so it only stores the number; the
// progress callback does the reacting.
void requestStop (int signalNumber) { stopSignal.store (signalNumber); }

/** SIGINT and SIGTERM ask the render to stop, so that it can remove its temporary file. */
void catchStopSignals (bool enable)
{
    struct sigaction action
    {
    };
    // Disabling restores the default action, which the raise at the end of main depends on.
    action.sa_handler = enable ? requestStop : SIG_DFL;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared before the processors so that JUCE is still initialised when they are destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = OfflineRender::parseArguments (args);
    if (! parsed)
    {
        std::cerr << "orvane-render: " << parsed.getErrorMessage() << " (see --help)" << std::endl;
        return 1;
    }
    const auto& options = parsed.value;
    if (options->showHelp)
    {
        std::cout << OfflineRender::usage();
        return 0;
    }

    // Tested before listPresets, so an import wins when both are given.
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

    const auto loaded = options->midiFile == juce::File()
                            ? Result<OfflineRender::Sequence>::ok (OfflineRender::demoPhrase())
                            : OfflineRender::loadMidiFile (options->midiFile);
    if (! loaded)
    {
        std::cerr << "orvane-render: " << loaded.getErrorMessage() << std::endl;
        return 1;
    }
    const auto& sequence = loaded.value;

    OrvaneFMProcessor processor;

    const auto applied = options->preset.isNotEmpty()
                             ? OfflineRender::applyPreset (processor.getPresetManager(), options->preset)
                             : Result<>::ok();
    if (applied.failed())
    {
        std::cerr << "orvane-render: " << applied.getErrorMessage() << std::endl;
        return 1;
    }

    if (const auto tuned = OfflineRender::applyTuning (processor, *options); tuned.failed())
    {
        std::cerr << "orvane-render: " << tuned.getErrorMessage() << std::endl;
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

    // Must come before render, which replaces the output file: an input named as output would be
    // overwritten.
    if (const auto checked = OfflineRender::checkOutputIsNotAnInput (options->outputFile, inputs);
        checked.failed())
    {
        std::cerr << "orvane-render: " << checked.getErrorMessage() << std::endl;
        return 1;
    }

    // A percentage redrawn in place on a terminal; in a log one line before and the result after.
    const auto seconds = sequence->lengthSeconds() + options->tailSeconds;
    // Over-long renders are refused, so none is announced. With a 2 s tail, a 3 s sequence gives
    // exactly 5.0 and stays silent.
    const bool showProgress = seconds > 5.0 && seconds <= options->maximumSeconds;
    const bool terminal = isatty (STDERR_FILENO) != 0;
    // Starts at -1 so that 0% is drawn too; later blocks redraw only when the whole percentage
    // changes, so 0.421 and 0.428 both count as 42.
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
        // False makes render stop and fail, so a signal takes effect after the current block.
        return stopSignal.load() == 0;
    };

    catchStopSignals (true);
    const auto rendered = OfflineRender::render (processor, *sequence, *options, progress);
    catchStopSignals (false);
    if (showProgress && terminal)
        std::cerr << std::endl;

    if (! rendered)
    {
        std::cerr << "orvane-render: " << rendered.getErrorMessage() << std::endl;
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
