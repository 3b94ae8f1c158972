#include "engine/OperatorBank.h"

OperatorBank::OperatorBank()
{
    for (int k = 0; k < numOperators; ++k)
        for (int v = 0; v < numLanes; ++v)
            kill (k, v);
}

void OperatorBank::enterStage (int k, int v, EnvelopeStage stage) noexcept
{
    auto& op = ops[(size_t) k];
    const auto lane = (size_t) v;
    const auto law = Envelope::lawFor (stage, op.sustain[lane], op.coefficients[lane]);
    op.stage[lane] = stage;
    op.target[lane] = law.target;
    op.coef[lane] = law.coef;
    op.upperLimit[lane] = law.upperLimit;
    op.lowerLimit[lane] = law.lowerLimit;
    op.running[lane] = stage == EnvelopeStage::Idle ? 0.0f : 1.0f;
}

void OperatorBank::changeStage (int k, int v) noexcept
{
    auto& op = ops[(size_t) k];
    const auto next = Envelope::stageAfter (op.stage[(size_t) v]);
    if (next == EnvelopeStage::Decay)
    {
        op.level[(size_t) v] = 1.0f;
        enterStage (k, v, next);
    }
    else
    {
        kill (k, v);
    }
}
