#pragma once

#include "plugin/ParameterDescription.h"

/** What the editor needs of MIDI learn: which controller a parameter follows, whether it is
    waiting for one, and starting or ending that. Called on the message thread only. */
struct MidiLearnTarget
{
    virtual ~MidiLearnTarget() = default;

    /** The controller number (0..127) the parameter follows, or -1 when none. */
    virtual int learntController (ParamId parameter) const = 0;

    /** True while the parameter waits for the next controller to arrive. */
    virtual bool isLearning (ParamId parameter) const = 0;

    /** The parameter takes the next controller that arrives. */
    virtual void learn (ParamId parameter) = 0;

    /** The parameter follows no controller any more (and stops waiting for one). */
    virtual void forget (ParamId parameter) = 0;

    /** The parameter stops waiting for a controller and keeps the one it had, if any. */
    virtual void cancelLearning (ParamId parameter) = 0;
};
