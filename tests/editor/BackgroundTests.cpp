// The night-scene background, its cache, and the live overlays drawn over it.

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using TestHelpers::setParameter;

juce::Image renderScene (OrvaneFMEditor& editor)
{
    juce::Image image (juce::Image::RGB, 1260, 962, true);
    juce::Graphics g (image);
    EditorTestAccess (editor).renderBackground (g);
    return image;
}

bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The documented star generator, written out independently of juce::Random.
struct StarGenerator
{
    juce::uint64 state = 5719970;
    float next()
    {
        state = (state * 0x5DEECE66DULL + 11) & 0xffffffffffffULL;
        return juce::jmin ((float) (juce::uint32) (state >> 16) / 4294967296.0f, 0.99999988f);
    }
};

class EditorScene : public ::testing::Test
{
protected:
    EditorScene()
        : editor (dynamic_cast<OrvaneFMEditor*> (processor.createEditor()))
        , access (*editor)
    {
    }

    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor;
    EditorTestAccess access;
};

TEST_F (EditorScene, StarFieldIsTheSameOnEveryRender)
{
    const auto first = renderScene (*editor);
    const auto second = renderScene (*editor);

    OrvaneFMProcessor otherProcessor;
    std::unique_ptr<OrvaneFMEditor> other (dynamic_cast<OrvaneFMEditor*> (otherProcessor.createEditor()));
    const auto third = renderScene (*other);

    const juce::Rectangle<int> sky (0, 0, 880, 84); // stars, moon and mountains left of the scope
    EXPECT_TRUE (sameRegion (first, second, sky));
    EXPECT_TRUE (sameRegion (first, third, sky));

    // The first large star of the seeded sequence is where the generator puts it.
    StarGenerator stars;
    for (int i = 0; i < 110; ++i)
    {
        const float x = 1260.0f * stars.next(), y = 72.0f * stars.next(), u3 = stars.next();
        stars.next();
        const juce::Point<int> centre ((int) (x + 1.0f), (int) (y + 1.0f));
        const bool clearOfTitleAndMoon = centre.x > 520 && std::abs (centre.x - 630) > 70 && centre.x < 880;
        if (u3 < 0.12f && clearOfTitleAndMoon && y < 60.0f)
        {
            EXPECT_GT (first.getPixelAt (centre.x, centre.y).getBrightness(), 0.3f) << "star " << i;
            EXPECT_LT (first.getPixelAt (centre.x, centre.y + 5).getBrightness(), 0.3f);
            break;
        }
    }
}

TEST_F (EditorScene, CacheFollowsTheDisplayScale)
{
    juce::ignoreUnused (EditorTest::snapshot (*editor, 2.0f));
    EXPECT_EQ (access.backgroundCache().getWidth(), 2520);
    EXPECT_EQ (access.backgroundCache().getHeight(), 1924);

    juce::ignoreUnused (EditorTest::snapshot (*editor, 1.0f));
    EXPECT_EQ (access.backgroundCache().getWidth(), 1260);
    EXPECT_EQ (access.backgroundCache().getHeight(), 962);
    EXPECT_FALSE (access.backgroundCache().hasAlphaChannel()) << "opaque";
}

TEST_F (EditorScene, AlgorithmChangeRebuildsTheCacheAndRecoloursTheOperatorFrames)
{
    // The top edge of operator 2's frame, away from its title and the controls.
    const juce::Point<int> frameTop (700, 221);
    const auto frameColour = [this, frameTop]
    { return EditorTest::snapshot (*editor).getPixelAt (frameTop.x, frameTop.y); };

    setParameter (processor.parameters, "algorithm", 7.0f); // all carriers
    editor->timerCallback();
    const auto carrier = frameColour();
    EXPECT_EQ (access.backgroundAlgorithm(), 7);

    setParameter (processor.parameters, "algorithm", 0.0f); // operator 2 modulates
    editor->timerCallback();
    const auto modulator = frameColour();
    EXPECT_EQ (access.backgroundAlgorithm(), 0);

    EXPECT_GT (carrier.getRed(), modulator.getRed() + 40);
    EXPECT_GT (modulator.getGreen(), carrier.getGreen() + 40);
}

TEST_F (EditorScene, VoiceLampsLightUpToSixteen)
{
    const auto litLamps = [this]
    {
        const auto image = EditorTest::snapshot (*editor);
        int lit = 0;
        for (int j = 0; j < 16; ++j)
        {
            const auto c = image.getPixelAt (1034 + 15 * (j % 8), 916 + 14 * (j / 8));
            lit += c.getGreen() > 180 && c.getBlue() > 200 ? 1 : 0;
        }
        return lit;
    };

    for (const auto& [published, expected] :
         std::vector<std::pair<int, int>>{{0, 0}, {5, 5}, {16, 16}, {40, 16}})
    {
        processor.displayTaps.activeVoiceCount.store (published);
        editor->timerCallback();
        EXPECT_EQ (litLamps(), expected) << published << " voices";
    }
}

TEST_F (EditorScene, MidiBendLineGrowsFromTheMiddleOfItsTrack)
{
    const auto lit = [] (const juce::Image& image, int x)
    { return image.getPixelAt (x, 548).getGreen() > 150; };

    processor.midiPitchBend.store (-1.0f);
    editor->timerCallback();
    auto image = EditorTest::snapshot (*editor);
    EXPECT_TRUE (lit (image, 609));
    EXPECT_TRUE (lit (image, 643));
    EXPECT_FALSE (lit (image, 647));

    processor.midiPitchBend.store (0.0f);
    editor->timerCallback();
    image = EditorTest::snapshot (*editor);
    EXPECT_TRUE (lit (image, 643));
    EXPECT_TRUE (lit (image, 644));
    EXPECT_FALSE (lit (image, 640));
    EXPECT_FALSE (lit (image, 648));
}
} // namespace
