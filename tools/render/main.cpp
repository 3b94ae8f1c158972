#include "plugin/OrvaneFMProcessor.h"
#include "tools/render/Renderer.h"

#include <iostream>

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

    if (options->preset.isNotEmpty()
        && ! OfflineRender::applyPreset (processor.getPresetManager(), options->preset, error))
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 1;
    }

    const auto seconds = sequence->lengthSeconds() + options->tailSeconds;
    const bool showProgress = seconds > 5.0;
    int lastPercent = -1;

    const auto progress = [&] (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);
        if (showProgress && percent != lastPercent)
        {
            lastPercent = percent;
            std::cerr << "\rrendering " << percent << "%" << std::flush;
        }
    };

    const bool ok = OfflineRender::render (processor, *sequence, *options, error, progress);
    if (showProgress)
        std::cerr << std::endl;

    if (! ok)
    {
        std::cerr << "orvane-render: " << error << std::endl;
        return 2;
    }

    std::cout << "rendered " << juce::String (seconds, 2) << " s to "
              << options->outputFile.getFullPathName();
    if (options->preset.isNotEmpty())
        std::cout << " with preset " << processor.getPresetManager().getCurrentPresetName();
    std::cout << std::endl;
    return 0;
}
