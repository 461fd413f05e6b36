// What a host reads from the plugin before it creates any instance: the
// description, the capabilities and the parameter table, all through plugMain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QorCommit.h"
#include "QorVersion.h"
#include "tests/ffgl/FixtureHost.h"

namespace {

// Sends FreeFrame query codes to effect libraries and compares the answers with expected values
// written out here. A test gets its library by path through LibraryAt, asks it through CallU or
// CallP without naming an instance, then reads the answer as a number or casts its pointer to the
// matching struct. Returned struct pointers are checked for null before they are read. The
// parameter tables are joined from an effect's own part and a shared tail, so an edit to the tail
// changes what is expected of both effects in that test.
const refhost::PluginLibrary& Scrambloid() { return qortest::LibraryAt(QOR_SCRAMBLOID_PATH); }

TEST(Description, InfoStructIsByteExact) {
  const auto& lib = Scrambloid();
  auto* info = static_cast<const PluginInfoStruct*>(lib.CallU(FF_GET_INFO, 0).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
  // The ID is four raw bytes with no terminator, so it is compared by length; a string comparison
  // could read on into the next field.
  EXPECT_EQ(0, std::memcmp(info->PluginUniqueID, "Q7N2", 4));
  // The 16-byte name field holds the 14 characters, padded with zeros.
  const char expectedName[16] = {'Q', 'o', 'r', ' ', 'S', 'c', 'r', 'a', 'm', 'b', 'l', 'o', 'i', 'd', 0, 0};
  EXPECT_EQ(0, std::memcmp(info->PluginName, expectedName, 16));
  EXPECT_EQ(info->PluginType, FF_EFFECT);

  auto* ext = static_cast<const PluginExtendedInfoStruct*>(lib.CallU(FF_GET_EXTENDED_INFO, 0).PointerValue);
  ASSERT_NE(ext, nullptr);
  ASSERT_NE(ext->Description, nullptr);
  ASSERT_NE(ext->About, nullptr);
  EXPECT_STREQ(ext->Description, "");
  EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
}

// The version hosts show: the project's (VERSION) unless the effect header
// names its own ("VSN"; an ISF file's own one when it reads as a version);
// the about text adds the project's version and the
// commit the library was built from, then the header's credit.
TEST(Description, VersionAndAboutText) {
  struct Case {
    const char* path;
    unsigned major, minor;
    std::string about;
  };
  // The macros must be string literals, because the compiler joins them with their neighbours. The
  // same holds in the table below, where the literals are joined first and the + then appends this
  // std::string.
  const std::string build = " (QorFX " QOR_VERSION_TEXT ", commit " QOR_COMMIT ")";
  // The struct carries just major and minor, so a third version part shows up in the about text
  // alone: Dimmer's 2.3.1 is expected as 2 and 3 in the numbers and in full in the text.
  const Case cases[] = {
      {QOR_SCRAMBLOID_PATH, QOR_VERSION_MAJOR, QOR_VERSION_MINOR, "Qor Scrambloid " QOR_VERSION_TEXT + build},
      {QOR_DIMMER_PATH, 2, 3, "Qor Dimmer 2.3.1" + build + ". the test bench"},
      {QOR_ISFINVERT_PATH, 2, 4, "Isf Invert 2.4" + build},
      {QOR_ISFLEGACY_PATH, QOR_VERSION_MAJOR, QOR_VERSION_MINOR, "Qor ISF Legacy " QOR_VERSION_TEXT + build},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto& lib = qortest::LibraryAt(c.path);
    auto* ext = static_cast<const PluginExtendedInfoStruct*>(lib.CallU(FF_GET_EXTENDED_INFO, 0).PointerValue);
    // A failed ASSERT leaves the whole test, so the cases after a null answer are not run; the
    // EXPECT lines let the loop go on.
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, c.major);
    EXPECT_EQ(ext->PluginMinorVersion, c.minor);
    ASSERT_NE(ext->About, nullptr);
    EXPECT_EQ(std::string(ext->About), c.about);
  }
}

TEST(Description, Capabilities) {
  struct Case {
    uint32_t cap;
    uint32_t expected;
    const char* what;
  };
  const Case cases[] = {
      {FF_CAP_SET_TIME, 1, "host time supported"},
      {FF_CAP_MINIMUM_INPUT_FRAMES, 1, "one input at least"},
      {FF_CAP_MAXIMUM_INPUT_FRAMES, 1, "one input at most"},
      {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0, "bottom-left origin only"},
      {0, 0, "retired 16-bit cap"},
      {4, 0, "retired process-opengl cap"},
      {12345, 0, "unknown cap"},
  };
  for (const Case& c : cases) {
    FFMixed r = Scrambloid().CallU(FF_GET_PLUGIN_CAPS, c.cap);
    EXPECT_EQ(r.UIntValue, c.expected) << c.what;
    // FFMixed is a union of a 32-bit number and a pointer, so a plugin that sets just the number
    // can leave stale bits in the other half. A capability of 1 must also read as 1 through the
    // pointer member. The shift by 32 needs a 64-bit uintptr_t.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.PointerValue) >> 32, 0u) << "upper half zeroed: " << c.what;
  }
}

// One expected row; its position in the vector is the parameter index. For an option, min and max
// are the first and last element index, so four labels go with 0 to 3. Other types leave elements
// empty.
struct ExpectedParam {
  const char* listedName;
  uint32_t type;
  float min, max, def;
  std::vector<std::string> elements;
};

// The framework parameters every effect here ends with, after "Mix"
// (Scope's default differs: index 3 of this list).
std::vector<ExpectedParam> FrameworkTail(float scopeDefault) {
  // scopeDefault is an element index: 0 selects "Full Frame" and 1 selects "Person". Inserting or
  // moving a row here shifts the expected index of the rows after it in both effects.
  return {
      {"Debris", FF_TYPE_STANDARD, 0, 1, 0.35f, {}},
      {"Collide", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
      {"Ground", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
      {"Material",
       FF_TYPE_OPTION,
       0,
       11,
       0,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
        "Sand Dust", "Digital"}},
      {"Edge Smooth", FF_TYPE_STANDARD, 0, 1, 0.8f, {}},
      {"Inertia", FF_TYPE_STANDARD, 0, 2, 1.0f, {}},
      {"Scope", FF_TYPE_OPTION, 0, 1, scopeDefault, {"Full Frame", "Person"}},
      {"Mask Source", FF_TYPE_OPTION, 0, 1, 0, {"Alpha (QorAlpha)", "Luma Key"}},
      {"Luma Key", FF_TYPE_STANDARD, 0, 1, 0.12f, {}},
      {"Render Scale", FF_TYPE_OPTION, 0, 3, 0, {"Auto", "Full", "75%", "50%"}},
  };
}

// Takes a by value, so the caller's list stays unchanged, and puts b behind it. The rows of b move
// up by the size of a: "Debris" lands at index 13 for Scrambloid and 8 for Echotrail.
std::vector<ExpectedParam> Join(std::vector<ExpectedParam> a, const std::vector<ExpectedParam>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Hosts store compositions by parameter index: each shipped effect's table
// (index, listed name, type, range, default, option labels) and identity
// stay exactly as released.
TEST(Description, ParameterTableAsHostsListIt) {
  struct Plugin {
    const char* path;
    const char* id;
    const char* name;
    std::vector<ExpectedParam> params;
  };
  const Plugin plugins[] = {
      {QOR_SCRAMBLOID_PATH, "Q7N2", "Qor Scrambloid",
       Join({
                {"Palette", FF_TYPE_OPTION, 0, 3, 0, {"Purple", "Red", "Blue", "Mono"}},
                {"Blocks", FF_TYPE_STANDARD, 0, 1, 0.5f, {}},
                {"Code", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
                {"Rate", FF_TYPE_STANDARD, 0, 10, 2.0f, {}},
                {"Shift", FF_TYPE_STANDARD, 0, 1, 0.4f, {}},
                {"Desat", FF_TYPE_STANDARD, 0, 1, 0.8f, {}},
                {"Volume 3D", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
                {"Mix", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
                {"Motion Mode", FF_TYPE_OPTION, 0, 1, 0, {"No Motion", "Motion"}},
                {"Motion", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
                {"Motion Sens", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
                {"Motion Decay", FF_TYPE_STANDARD, 0, 0.99f, 0.92f, {}},
                {"Studio 3D", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
            },
            FrameworkTail(0))},
      {QOR_ECHOTRAIL_PATH, "Q7E5", "Qor Echotrail",
       Join({
                {"Palette", FF_TYPE_OPTION, 0, 3, 0, {"Neon", "Ember", "Ice", "Source"}},
                {"Echoes", FF_TYPE_STANDARD, 0, 1, 0.7f, {}},
                {"Delay", FF_TYPE_STANDARD, 0.02f, 0.5f, 0.12f, {}},
                {"Trail", FF_TYPE_STANDARD, 0, 1, 0.5f, {}},
                {"Drift", FF_TYPE_STANDARD, 0, 1, 0.35f, {}},
                {"Glow", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
                {"Motion Sens", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
                {"Mix", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
            },
            FrameworkTail(1))},
  };
  // Guards the expected table itself against a lost or extra row: 13 own rows and 10 from the tail
  // make 23, and 8 and 10 make 18 below.
  ASSERT_EQ(plugins[0].params.size(), 23u);
  ASSERT_EQ(plugins[1].params.size(), 18u);

  for (const Plugin& plugin : plugins) {
    SCOPED_TRACE(plugin.name);
    const auto& lib = qortest::LibraryAt(plugin.path);
    auto* info = static_cast<const PluginInfoStruct*>(lib.CallU(FF_GET_INFO, 0).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(0, std::memcmp(info->PluginUniqueID, plugin.id, 4));
    // strnlen stops at 16 because a name that fills the field has no terminator.
    EXPECT_EQ(std::string(info->PluginName, strnlen(info->PluginName, 16)), plugin.name);

    const std::vector<ExpectedParam>& expected = plugin.params;
    const refhost::PluginDescription d = lib.Describe();
    // Must be an ASSERT: the loop indexes d.params by the expected size and would run past the end
    // of a shorter list.
    ASSERT_EQ(d.params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const ExpectedParam& e = expected[i];
      const refhost::ParamInfo& p = d.params[i];
      SCOPED_TRACE("parameter " + std::to_string(i) + " " + e.listedName);
      EXPECT_EQ(p.name, e.listedName);
      EXPECT_EQ(p.type, e.type);
      EXPECT_TRUE(p.hasRange);
      EXPECT_FLOAT_EQ(p.min, e.min);
      EXPECT_FLOAT_EQ(p.max, e.max);
      EXPECT_FLOAT_EQ(p.defaultValue, e.def);
      // For parameters that are not options this compares with an empty list, so stray labels fail
      // too.
      EXPECT_EQ(p.elementNames, e.elements);
      // Option elements carry their index as value, so the host's value and
      // the shader's uniform are the selected index.
      for (size_t k = 0; k < p.elementValues.size(); ++k) EXPECT_FLOAT_EQ(p.elementValues[k], float(k));
    }
  }
}

TEST(Description, QueriesOutOfRangeFail) {
  const auto& lib = Scrambloid();
  for (uint32_t code : {FF_GET_PARAMETER_NAME, FF_GET_PARAMETER_DEFAULT, FF_GET_PARAMETER_TYPE,
                        FF_GET_NUM_PARAMETER_ELEMENTS}) {
    // Scrambloid's indexes run from 0 to 22, so 23 is the first one past the end. The largest
    // 32-bit value catches a bounds check that adds one and wraps to 0.
    EXPECT_EQ(lib.CallU(code, 23).UIntValue, FF_FAIL) << "code " << code;
    EXPECT_EQ(lib.CallU(code, 0xFFFFFFFFu).UIntValue, FF_FAIL) << "code " << code;
  }
  GetRangeStruct range{23, {0.f, 1.f}};
  EXPECT_EQ(lib.CallP(FF_GET_RANGE, &range).UIntValue, FF_FAIL);
  GetParameterElementNameStruct element{0, 4};  // "Palette" has four elements
  EXPECT_EQ(lib.CallP(FF_GET_PARAMETER_ELEMENT_NAME, &element).UIntValue, FF_FAIL);
  // These two queries take their input through a pointer, so a null one has to be refused before
  // it is read.
  EXPECT_EQ(lib.CallP(FF_GET_PARAMETER_ELEMENT_NAME, nullptr).UIntValue, FF_FAIL);
  EXPECT_EQ(lib.CallP(FF_GET_RANGE, nullptr).UIntValue, FF_FAIL);
}

}  // namespace
