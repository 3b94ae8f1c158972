#pragma once

#include <juce_graphics/juce_graphics.h>

/** A fixed ARGB colour (alpha in the top byte) usable wherever a juce::Colour is expected. */
struct NeonColour
{
    juce::uint32 argb;

    operator juce::Colour() const noexcept { return juce::Colour (argb); }
    juce::Colour withAlpha (float alpha) const noexcept { return juce::Colour (argb).withAlpha (alpha); }
    juce::Colour withAlpha (juce::uint8 alpha) const noexcept
    {
        return juce::Colour (argb).withAlpha (alpha);
    }
};

/** The editor's named colours. Carriers are Pink and modulators Cyan throughout the editor. */
namespace NeonPalette
{
constexpr NeonColour Surface{0xff2a1850};
constexpr NeonColour Outline{0xff4a2f7a};
constexpr NeonColour Cyan{0xff2de2ff};
constexpr NeonColour Pink{0xffff2a8a};
constexpr NeonColour Yellow{0xffffe45e};
constexpr NeonColour Violet{0xffb967ff};
constexpr NeonColour Mint{0xff4dffc3};
constexpr NeonColour Orange{0xffff8c42};
constexpr NeonColour Text{0xfff3eaff};
constexpr NeonColour TextDim{0xffa48fcf};
constexpr NeonColour White{0xffffffff};
constexpr NeonColour PopupFace{0xff160a30};
} // namespace NeonPalette
