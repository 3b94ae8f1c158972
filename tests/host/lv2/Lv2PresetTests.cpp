// The built LV2 bundle's presets as an LV2 host applies them through lilv: "Init" and the
// factory bank, listed with the preset bar's names, each setting every parameter to its values.
// The state is read back through the plug-in's state interface (the plug-in's saved state as
// base64 text).

#include "tests/support/ProgramValues.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Gives each distinct URI its position in the list plus one: the first gets 1, the second 2, and
// the first asked again gets 1. Zero is left free because LV2 reserves it for "no ID". Entries are
// not removed, so an ID stays valid for the map's lifetime. The lock covers calls from several
// threads.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    // This holds the object's own address, which the callback casts back, so the map has to stay
    // where it was built.
    LV2_URID_Map feature{this, mapCallback};

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};

/** One instance of the bundle's plug-in in a lilv world that knows only the bundle. */
class Lv2Host
{
public:
    Lv2Host()
    {
        auto* bundleUri = lilv_new_file_uri (world, nullptr, ORVANE_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, ORVANE_LV2_URI);
        // The plug-in belongs to the world and is not freed here. If it is not found, the instance
        // stays null too, which is why the tests assert on one of them before using the host.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin != nullptr)
            instance = lilv_plugin_instantiate (plugin, 48000.0, features.data());
    }

    ~Lv2Host()
    {
        // The instance goes before the world that describes it. Both are freed in the destructor
        // body, while the URID map and the features handed to the instance still exist.
        if (instance != nullptr)
            lilv_instance_free (instance);
        lilv_world_free (world);
    }

    /** The presets of the plug-in, in the order of their URIs' numbers, with their labels. */
    std::vector<std::pair<std::string, std::string>> presets()
    {
        std::vector<std::pair<std::string, std::string>> result;
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
        auto* related = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            const auto* preset = lilv_nodes_get (related, i);
            // Loading the bundle reads its manifest. This also reads the files the preset refers
            // to, so that its label can be found.
            lilv_world_load_resource (world, preset);
            auto* name = lilv_world_get (world, preset, label, nullptr);
            result.emplace_back (lilv_node_as_uri (preset),
                                 name != nullptr ? lilv_node_as_string (name) : "");
            lilv_node_free (name);
        }
        lilv_nodes_free (related);
        lilv_node_free (label);
        lilv_node_free (presetClass);

        // Takes the digits after the last non-digit: a URI ending in "preset12" gives 12. Sorting
        // by number puts 2 before 10, which sorting as text would not. A URI without digits at its
        // end makes stoi throw.
        const auto number = [] (const std::string& presetUri)
        { return std::stoi (presetUri.substr (presetUri.find_last_not_of ("0123456789") + 1)); };
        std::sort (result.begin(), result.end(),
                   [&] (const auto& a, const auto& b) { return number (a.first) < number (b.first); });
        return result;
    }

    bool apply (const std::string& presetUri)
    {
        auto* node = lilv_new_uri (world, presetUri.c_str());
        // The state is built with the same map the plug-in was given, so type and key IDs mean the
        // same on both sides.
        auto* state = lilv_state_new_from_world (world, &urids.feature, node);
        lilv_node_free (node);
        if (state == nullptr)
            return false;
        // No port-setting callback is passed, so port values in a preset would not be applied: the
        // sound has to arrive through the plug-in's own state interface.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
        lilv_state_free (state);
        return true;
    }

    /** The plug-in's saved state as the plug-in's state interface hands it out. */
    std::unique_ptr<juce::XmlElement> savedState()
    {
        const auto* state = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            return {};

        // The store callback is a plain C function pointer, so its lambda cannot capture; this
        // struct travels through the handle instead.
        struct Saved
        {
            LV2_URID stringType;
            std::string text;
        } saved{urids.map (LV2_ATOM__String), {}};

        const auto store = [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size,
                               uint32_t type, uint32_t) -> LV2_State_Status
        {
            auto& into = *static_cast<Saved*> (handle);
            // An LV2 string's size counts its terminator: "abc" arrives with size 4 and 3
            // characters are kept. Values of other types are accepted but ignored, and a second
            // string would replace the first.
            if (type == into.stringType && size > 0)
                into.text.assign (static_cast<const char*> (value), size - 1);
            return LV2_STATE_SUCCESS;
        };
        state->save (lilv_instance_get_handle (instance), store, &saved,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

        juce::MemoryBlock blob;
        // Null means there was no state interface, no decodable text, or no XML inside it; the
        // tests assert on it before they read the state.
        if (! blob.fromBase64Encoding (saved.text))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

private:
    // Members are initialised in declaration order, and the options below call map on this object,
    // so it has to stay declared before them.
    UridMap urids;
    int32_t maxBlockLength = 512;
    // The option points at maxBlockLength and the features point at their neighbours, so a host
    // object must not be copied or moved. The zeroed entry ends the array.
    LV2_Options_Option options[2]{
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
         urids.map (LV2_ATOM__Int), &maxBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The null pointer ends the list for lilv and the plug-in, which receive no length.
    std::vector<const LV2_Feature*> features{&mapFeature, &optionsFeature, &boundedFeature, nullptr};
};

TEST (Lv2Presets, ListInitThenTheFactoryBankWithTheirNames)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), 28u);
    // Position i in the sorted list is taken as program i, so this checks the numbering of the
    // URIs as well as the labels.
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].second, ProgramValues::nameOf ((int) i).toStdString()) << presets[i].first;
}

TEST (Lv2Presets, ApplyingOneSetsEveryParameterToItsValues)
{
    Lv2Host host;
    ASSERT_NE (host.instance, nullptr);
    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), 28u);

    // Each lands on the sound the one before set; Init after a changed sound; 27 stores an
    // output above the range.
    for (const int program : {5, 1, 0, 27, 0})
    {
        ASSERT_TRUE (host.apply (presets[(size_t) program].first)) << presets[(size_t) program].first;
        const auto state = host.savedState();
        ASSERT_NE (state, nullptr);
        // The values and the preset name are checked separately, because a preset could set the
        // sound right and still leave the previous name showing.
        ProgramValues::expectStateHolds (*state, program);
        EXPECT_EQ (state->getStringAttribute ("presetName"), ProgramValues::presetNameOf (program));
    }
}
} // namespace
