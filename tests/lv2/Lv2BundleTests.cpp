/*
 * Checks the description in the built LV2 bundle against the processor class itself. For each test
 * the fixture loads the bundle into a lilv world and collects the plug-in's writable parameters
 * into a map by ID, next to a fresh OrvaneFMProcessor to compare with. The described values are
 * raw node pointers whose owners sit in the fixture's list, so they last until TearDown. The
 * plug-in is not instantiated through lilv; what a host would send is imitated on the processor's
 * parameters.
 */
#include "plugin/OrvaneFMProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// This one is a prefix to which a term such as "minimum" is appended; the constants after it are
// complete URIs.
constexpr auto lv2Ns = "http://lv2plug.in/ns/lv2core#";
constexpr auto patchWritable = "http://lv2plug.in/ns/ext/patch#writable";
constexpr auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr auto rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr auto doapLicense = "http://usefulinc.com/ns/doap#license";

struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** A scale point as the description gives it. */
struct ScalePoint
{
    std::string label;
    // Borrowed from the fixture's kept nodes. Null when the description gives no value or more
    // than one.
    const LilvNode* value = nullptr;
};

/** One parameter's description in the bundle. */
struct DescribedParameter
{
    std::string label;
    const LilvNode* minimum = nullptr;
    const LilvNode* maximum = nullptr;
    const LilvNode* defaultValue = nullptr;
    std::vector<ScalePoint> scalePoints;
};

/** The bundle loaded into a lilv world, with the descriptions of the plug-in's parameters by ID. */
class Lv2Bundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        Node bundle (lilv_new_file_uri (world, nullptr, ORVANE_LV2_BUNDLE));
        lilv_world_load_bundle (world, bundle.get());
        plugin.reset (lilv_new_uri (world, ORVANE_LV2_URI));
        // The parameters are described in files that the plug-in's entry refers to, so these are
        // read before the search below. A negative result means the load failed.
        ASSERT_GE (lilv_world_load_resource (world, plugin.get()), 0);

        Node writable (lilv_new_uri (world, patchWritable));
        LilvNodes* parameterNodes = lilv_world_find_nodes (world, plugin.get(), writable.get(), nullptr);
        ASSERT_NE (parameterNodes, nullptr);
        LILV_FOREACH (nodes, it, parameterNodes)
        {
            const auto* node = lilv_nodes_get (parameterNodes, it);
            const std::string uri = lilv_node_as_uri (node);
            const auto prefix = std::string (ORVANE_LV2_URI) + ":";
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // "starts with" test. What follows the prefix is the parameter ID: the plug-in's URI
            // followed by ":algorithm" is stored under "algorithm".
            ASSERT_EQ (uri.rfind (prefix, 0), 0u) << uri;
            parameters[uri.substr (prefix.size())] = describe (node);
        }
        lilv_nodes_free (parameterNodes);
    }

    void TearDown() override
    {
        // Nodes have to be freed before their world. Left to the fixture's destructor, they would
        // go after it, since the destructor runs once TearDown is done.
        kept.clear();
        plugin.reset();
        lilv_world_free (world);
    }

    /** The one object of (subject, predicate), or nullptr. Valid while the world is. */
    const LilvNode* objectOf (const LilvNode* subject, const char* predicateUri)
    {
        Node predicate (lilv_new_uri (world, predicateUri));
        LilvNodes* found = lilv_world_find_nodes (world, subject, predicate.get(), nullptr);
        const LilvNode* result = nullptr;
        // Two objects count as none, so a doubled minimum or label fails like a missing one. The
        // node is duplicated because the original goes with the result list freed below.
        if (found != nullptr && lilv_nodes_size (found) == 1)
            result = keep (lilv_node_duplicate (lilv_nodes_get_first (found)));
        lilv_nodes_free (found);
        return result;
    }

    // Missing parts do not fail here: they stay null or empty, and the tests report them under the
    // parameter's ID.
    DescribedParameter describe (const LilvNode* parameter)
    {
        DescribedParameter d;
        if (const auto* label = objectOf (parameter, rdfsLabel))
            d.label = lilv_node_as_string (label);
        d.minimum = objectOf (parameter, (std::string (lv2Ns) + "minimum").c_str());
        d.maximum = objectOf (parameter, (std::string (lv2Ns) + "maximum").c_str());
        d.defaultValue = objectOf (parameter, (std::string (lv2Ns) + "default").c_str());

        Node scalePoint (lilv_new_uri (world, (std::string (lv2Ns) + "scalePoint").c_str()));
        LilvNodes* points = lilv_world_find_nodes (world, parameter, scalePoint.get(), nullptr);
        LILV_FOREACH (nodes, it, points)
        {
            const auto* point = lilv_nodes_get (points, it);
            const auto* label = objectOf (point, rdfsLabel);
            d.scalePoints.push_back (
                {label != nullptr ? lilv_node_as_string (label) : "", objectOf (point, rdfValue)});
        }
        lilv_nodes_free (points);
        return d;
    }

    const LilvNode* keep (LilvNode* node)
    {
        // The list owns the node from here on. When the vector grows, it moves the owning pointers
        // and not the nodes, so pointers handed out earlier stay valid.
        kept.emplace_back (node);
        return node;
    }

    LilvWorld* world = nullptr;
    Node plugin;
    std::vector<Node> kept;
    std::map<std::string, DescribedParameter> parameters;
    // GoogleTest builds a new fixture for each test, so parameter changes made in one do not reach
    // the next.
    OrvaneFMProcessor processor;
};

/** A value as the plug-in's LV2 wrapper takes it from a host: in the parameter's own range. */
float asNumber (const LilvNode* node) { return node != nullptr ? lilv_node_as_float (node) : std::nanf (""); }

TEST_F (Lv2Bundle, DescribesEveryParameterWithDecimalBoundsAndTheProcessorsRange)
{
    const auto& all = processor.getParameters();
    // Equal counts, together with finding each processor ID below, rule out extra parameters in
    // the bundle as well as missing ones.
    ASSERT_EQ (parameters.size(), (size_t) all.size());

    for (auto* base : all)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);
        const auto id = parameter->getParameterID().toStdString();
        SCOPED_TRACE (id);
        ASSERT_EQ (parameters.count (id), 1u);
        const auto& d = parameters.at (id);

        // The length limit is set high so that the name is not cut short before the comparison.
        EXPECT_EQ (d.label, parameter->getName (1024).toStdString());
        for (const auto* bound : {d.minimum, d.maximum, d.defaultValue})
        {
            ASSERT_NE (bound, nullptr);
            // An integer literal reads as an int: hosts and validators expect the float type.
            EXPECT_TRUE (lilv_node_is_float (bound)) << lilv_node_as_string (bound);
        }
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (asNumber (d.minimum), range.start);
        EXPECT_FLOAT_EQ (asNumber (d.maximum), range.end);
        // The default goes from normalised back to the parameter's own range, which can round, so
        // the tolerance grows with the range: an end of 20000 allows 0.2, an end of 1 or less
        // allows 0.00001.
        EXPECT_NEAR (asNumber (d.defaultValue), parameter->convertFrom0to1 (parameter->getDefaultValue()),
                     1.0e-5f * std::max (1.0f, std::abs (range.end)));
    }
}

TEST_F (Lv2Bundle, EveryMenuEntrySelectsTheChoiceItsLabelNames)
{
    std::set<std::string> withMenus;
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto id = parameter->getParameterID().toStdString();
        SCOPED_TRACE (id);
        const auto& points = parameters.at (id).scalePoints;

        const bool isMenu = dynamic_cast<juce::AudioParameterChoice*> (base) != nullptr ||
                            dynamic_cast<juce::AudioParameterBool*> (base) != nullptr;
        if (! isMenu)
        {
            EXPECT_TRUE (points.empty());
            continue;
        }
        withMenus.insert (id);
        // A choice has as many steps as entries and a switch has two, so a missing or surplus menu
        // entry stops the test here.
        ASSERT_EQ ((int) points.size(), parameter->getNumSteps());

        std::set<std::string> labels;
        for (const auto& point : points)
        {
            SCOPED_TRACE (point.label);
            ASSERT_NE (point.value, nullptr);
            EXPECT_TRUE (lilv_node_is_float (point.value));
            labels.insert (point.label);
            // What the wrapper does with a value the host sends, then what the parameter says.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (asNumber (point.value)));
            // With four choices the range is 0 to 3: a point of value 2 becomes 2/3 normalised,
            // selects the third entry, and must read back as that entry's label.
            EXPECT_EQ (parameter->getCurrentValueAsText().toStdString(), point.label);
        }
        // The set drops repeats, so a smaller size means two entries a user could not tell apart.
        EXPECT_EQ (labels.size(), points.size()) << "two entries with one label";
    }
    // The algorithm, the four waves, LFO wave and division, arp mode, octaves and rate, chorus and
    // the delay division, the two-way choices and the switches.
    EXPECT_EQ (withMenus.size(), 24u);
}

TEST_F (Lv2Bundle, NamesTheLicence)
{
    const auto* licence = objectOf (plugin.get(), doapLicense);
    ASSERT_NE (licence, nullptr);
    // The licence has to be a URI node: for a plain text literal lilv returns null here, and the
    // comparison fails.
    EXPECT_STREQ (lilv_node_as_uri (licence), ORVANE_LICENSE_URI);
}
} // namespace
