#include "presets/FactoryBank.h"

const std::vector<FactoryPreset>& getFactoryBank()
{
    static const std::vector<FactoryPreset> bank;
    return bank;
}
