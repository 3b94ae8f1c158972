/*
 * Compares two names in one pass, case-blind for text and by value for digit runs, and keeps
 * weaker differences back as tie-breaks; the sort rests on that comparison.
 */
#include "presets/NameOrder.h"

#include <algorithm>

namespace NameOrder
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }
} // namespace

int compare (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    int zerosFirst = 0; // which had fewer leading zeros in the first number that differed so

    for (;;)
    {
        if (p.isEmpty() || q.isEmpty())
        {
            if (! p.isEmpty())
                return 1;
            if (! q.isEmpty())
                return -1;
            break;
        }

        if (isDigit (*p) && isDigit (*q))
        {
            int zerosP = 0, zerosQ = 0;
            // The last digit stays even when it is zero, so "000" still leaves "0" to compare.
            while (*p == '0' && isDigit (*(p + 1)))
                ++p, ++zerosP;
            while (*q == '0' && isDigit (*(q + 1)))
                ++q, ++zerosQ;

            auto endP = p, endQ = q;
            int lengthP = 0, lengthQ = 0;
            while (isDigit (*endP))
                ++endP, ++lengthP;
            while (isDigit (*endQ))
                ++endQ, ++lengthQ;

            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and no length can overflow.
            if (lengthP != lengthQ)
                return lengthP < lengthQ ? -1 : 1;
            for (; p != endP; ++p, ++q)
                if (*p != *q)
                    return *p < *q ? -1 : 1;
            // Only the first such difference counts: "a01b2" against "a1b02" gives 1, and the
            // later zeros cannot reverse it.
            if (zerosFirst == 0 && zerosP != zerosQ)
                zerosFirst = zerosP < zerosQ ? -1 : 1;
            q = endQ;
            continue;
        }

        const auto c = juce::CharacterFunctions::toUpperCase (*p);
        const auto d = juce::CharacterFunctions::toUpperCase (*q);
        if (c != d)
            return c < d ? -1 : 1;
        ++p;
        ++q;
    }

    if (zerosFirst != 0)
        return zerosFirst;
    // Reached only when the names match apart from case.
    return a.compare (b);
}

void sort (juce::StringArray& names)
{
    std::sort (names.begin(), names.end(),
               [] (const juce::String& x, const juce::String& y) { return compare (x, y) < 0; });
}
} // namespace NameOrder
