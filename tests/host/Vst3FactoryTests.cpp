// The module's VST3 factory, read directly through the module entry points, as a host's scanner
// does: factory information and the two classes with their IDs and attributes.

#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>
#include <dlfcn.h>

namespace
{
using namespace Steinberg;

// A class ID as four 32-bit words laid out big-endian, the first character of a code high.
std::array<uint8, 16> classId (uint32 a, uint32 b, uint32 c, uint32 d)
{
    std::array<uint8, 16> id{};
    const uint32 words[] = {a, b, c, d};
    // The shift runs 24, 16, 8, 0, so 0x516d7677 becomes the bytes 51 6d 76 77 whatever the byte
    // order of the machine.
    for (int w = 0; w < 4; ++w)
        for (int byte = 0; byte < 4; ++byte)
            id[(size_t) (w * 4 + byte)] = (uint8) (words[w] >> (24 - 8 * byte));
    return id;
}

// A class ID is 16 raw bytes that may include zeros, so it is compared by length and not as a
// string.
bool sameId (const TUID& tuid, const std::array<uint8, 16>& expected)
{
    return std::memcmp (tuid, expected.data(), 16) == 0;
}

// Loads the module anew for each test and keeps the order a host must keep: open, ModuleEntry,
// then the factory; on the way out, release the factory, ModuleExit, then close.
class Vst3Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the symbols at load, so an undefined function fails here with
        // dlerror's text and not later in the middle of a test.
        handle = dlopen (HostFixture::moduleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using Entry = bool (*) (void*);
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry (handle));

        using GetFactory = IPluginFactory* (*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, so both members may still be null.
        // The factory's code lives in the module, so it has to be released before the module exits
        // and is closed.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            using Exit = bool (*)();
            if (auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")))
            {
                EXPECT_TRUE (exit());
            }
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

TEST_F (Vst3Module, FactoryNamesTheVendor)
{
    PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quillmere");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3Module, FactoryHasTheComponentAndTheController)
{
    ASSERT_EQ (factory->countClasses(), 2);

    const uint32 manufacturer = 0x516d7677; // "Qmvw"
    const uint32 plugin = 0x4f76666d;       // "Ovfm"
    // The two IDs differ in their second word alone. Array order matches the factory's class
    // order: the component at index 0, the controller at index 1.
    const std::array<uint8, 16> expectedIds[] = {classId (0xABCDEF01, 0x9182FAEB, manufacturer, plugin),
                                                 classId (0xABCDEF01, 0x1234ABCD, manufacturer, plugin)};
    const char* expectedCategories[] = {"Audio Module Class", "Component Controller Class"};

    // The entry point returns the base interface. The subcategories, version and SDK version come
    // with PClassInfo2, which needs IPluginFactory2 and thus a second reference, released after
    // the loop.
    FUnknown* unknown = factory;
    IPluginFactory2* factory2 = nullptr;
    const TUID factory2Id = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    ASSERT_EQ (unknown->queryInterface (factory2Id, reinterpret_cast<void**> (&factory2)), kResultOk);
    ASSERT_NE (factory2, nullptr);

    for (int32 index = 0; index < 2; ++index)
    {
        PClassInfo2 info{};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_TRUE (sameId (info.cid, expectedIds[index])) << index;
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, expectedCategories[index]);
        EXPECT_STREQ (info.name, "Orvane FM");
        EXPECT_EQ (info.classFlags, 2u);
        EXPECT_STREQ (info.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info.vendor, "Quillmere");
        EXPECT_STREQ (info.version, "0.2.0");
        // The bundled SDK of this JUCE reports its own version.
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
    }
    factory2->release();

    // An unknown class ID gives no object.
    const TUID unknownId = INLINE_UID (1, 2, 3, 4);
    // Starting from null lets the second check catch a factory that reports an error but still
    // stores a pointer.
    void* object = nullptr;
    EXPECT_NE (factory->createInstance (unknownId, unknownId, &object), kResultOk);
    EXPECT_EQ (object, nullptr);
}
} // namespace
