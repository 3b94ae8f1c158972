#pragma once

#include "engine/TuningTable.h"
#include "files/ScalaFiles.h"

#include <string>

/** The table of a scale laid on the keys by a mapping, or the error that forbids it: a mapping
    degree or octave degree beyond the scale, or a reference note that is unmapped. */
ScalaFiles::Result<TuningTable> makeTuningTable (const ScalaFiles::Scale& scale,
                                                 const ScalaFiles::KeyboardMapping& mapping);

/** A tuning as the user loaded it: the two files' texts, kept byte for byte for saving, the scale's
    description and the table built from them. Made and changed on the message thread; the audio
    thread gets a copy of the table. The default is standard tuning (no files). */
class Tuning
{
public:
    Tuning() = default;

    /** A tuning from the texts of a .scl and a .kbm file; an empty text stands for the standard
        scale (12 equal) or the standard mapping (degree 0 on note 60, note 69 at 440 Hz). On an
        error nothing is built, so the caller's current tuning stays as it was. */
    static ScalaFiles::Result<Tuning> fromTexts (std::string scaleText, std::string mappingText);

    const TuningTable& getTable() const noexcept { return table; }
    const std::string& getScaleText() const noexcept { return scaleText; }
    const std::string& getMappingText() const noexcept { return mappingText; }
    /** The scale's description line ("12 equal" without a scale file). */
    const std::string& getDescription() const noexcept { return description; }
    bool isStandard() const noexcept { return scaleText.empty() && mappingText.empty(); }

    /** A key's tuned frequency in Hz. */
    double getFrequencyHz (int key) const noexcept;

private:
    TuningTable table;
    std::string scaleText, mappingText;
    std::string description = "12 equal";
};
