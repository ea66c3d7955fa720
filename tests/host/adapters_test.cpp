// Adapter and display mode enumeration, adapter choice and refresh rates.
#include "host_test_support.h"

namespace {

// Describes made-up adapters in g_pfHeadless, runs the enumeration over them and checks the
// records left in g_adapters and g_adapterCount, then what adapter choice and the rate lookups
// make of such records. The adapter list and the display options must be set before enumerate(),
// because the enumeration works from both. The display is released before a test looks at the
// records, so they have to stand on their own.
class AdapterTest : public HostTest {
 protected:
  // A failed ASSERT_NE leaves only this helper, not the calling test, so a caller still has to
  // check g_adapterCount before it relies on a record.
  void enumerate() {
    PfDisplay* display = pfDisplayCreate();
    ASSERT_NE(display, nullptr);
    d3dEnumerateAdapters(display);
    pfDisplayRelease(display);
  }
};

TEST_F(AdapterTest, FullscreenCandidatesAndWindowedDesktop) {
  struct Case {
    const char* name;
    bool fullscreen;
    bool forceDesktop;
    uint32_t desktopFormat;
    bool no16BitModes;  // the hardware cannot show R5G6B5 in full screen
    bool textures;
    uint32_t width, height, format, refresh;
    // True when d3dSelectAdapter accepts the record: a 16-bit mode is enough, a 32-bit mode also
    // needs R5G6B5 textures.
    bool usable;
  };
  const Case cases[] = {
      {"full screen, first candidate", true, false, kPfFormatR5G6B5, false, false, 800, 600, kPfFormatR5G6B5, 0, true},
      {"full screen without 16-bit modes, textures", true, false, kPfFormatR5G6B5, true, true, 800, 600, kPfFormatX8R8G8B8, 0, true},
      {"full screen without 16-bit modes, no textures", true, false, kPfFormatR5G6B5, true, false, 800, 600, kPfFormatX8R8G8B8, 0, false},
      {"window on a 32-bit desktop, textures", false, false, kPfFormatX8R8G8B8, false, true, 1280, 1024, kPfFormatX8R8G8B8, 60, true},
      {"window on a 32-bit desktop, no textures", false, false, kPfFormatX8R8G8B8, false, false, 1280, 1024, kPfFormatX8R8G8B8, 60, false},
      {"window on a 16-bit desktop", false, false, kPfFormatR5G6B5, false, false, 1280, 1024, kPfFormatR5G6B5, 60, true},
      {"full screen at the desktop size", true, true, kPfFormatR5G6B5, false, true, 1280, 1024, kPfFormatR5G6B5, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pfHeadlessReset();
    PfAdapterDescription adapter = hostTestAdapter(c.desktopFormat);
    if (c.no16BitModes) {
      // Both device types lose R5G6B5; otherwise the reference device could still offer the 16-bit
      // mode.
      adapter.halFullscreenFormats = pfFormatBit(kPfFormatX8R8G8B8);
      adapter.refFullscreenFormats = pfFormatBit(kPfFormatX8R8G8B8);
    }
    adapter.halTextureR5G6B5 = c.textures;
    g_pfHeadless.adapters = {adapter};
    bFullscreen = c.fullscreen ? 1 : 0;
    bForceDesktop = c.forceDesktop ? 1 : 0;
    enumerate();
    ASSERT_EQ(g_adapterCount, 1);
    const AdapterInfo& record = g_adapters[0];
    EXPECT_EQ(record.modeWidth, c.width);
    EXPECT_EQ(record.modeHeight, c.height);
    EXPECT_EQ(record.modeFormat, c.format);
    // A full screen candidate is recorded with rate 0, while a window or the forced desktop mode
    // carries the desktop's 60.
    EXPECT_EQ(record.modeRefresh, c.refresh);
    EXPECT_EQ(record.b16BitMode, c.format == kPfFormatR5G6B5 ? 1 : 0);
    EXPECT_EQ(record.deviceType, kPfDeviceHal);
    EXPECT_EQ(record.desktopWidth, 1280u);
    int32_t index = 0;
    EXPECT_EQ(d3dSelectAdapter(&index) != nullptr, c.usable);
  }
}

TEST_F(AdapterTest, RatesOfTheChosenModeInListOrder) {
  PfAdapterDescription adapter = hostTestAdapter();
  // Drops the nine modes that hostTestAdapter() listed, so only the four below can supply rates.
  adapter.modeCount = 0;
  adapter.modes[adapter.modeCount++] = {800, 600, 60, kPfFormatR5G6B5};
  adapter.modes[adapter.modeCount++] = {800, 600, 85, kPfFormatX8R8G8B8};  // other format
  adapter.modes[adapter.modeCount++] = {1024, 768, 70, kPfFormatR5G6B5};   // other size
  adapter.modes[adapter.modeCount++] = {800, 600, 75, kPfFormatR5G6B5};
  g_pfHeadless.adapters = {adapter};
  bFullscreen = 1;
  enumerate();
  ASSERT_EQ(g_adapterCount, 1);
  // The chosen mode is 800 x 600 in R5G6B5, which only the first and last entries match: 60, then
  // 75.
  ASSERT_EQ(g_adapters[0].rateCount, 2);
  EXPECT_EQ(g_adapters[0].rates[0], 60u);
  EXPECT_EQ(g_adapters[0].rates[1], 75u);
  EXPECT_EQ(std::string(g_adapters[0].identifier.description), "Test adapter");
}

TEST_F(AdapterTest, AtMostThirtyTwoRates) {
  PfAdapterDescription adapter = hostTestAdapter();
  adapter.modeCount = 40;
  for (uint32_t i = 0; i < 40; ++i) adapter.modes[i] = {800, 600, 50 + i, kPfFormatR5G6B5};
  g_pfHeadless.adapters = {adapter};
  bFullscreen = 1;
  enumerate();
  ASSERT_EQ(g_adapterCount, 1);
  EXPECT_EQ(g_adapters[0].rateCount, 32);
  // The listed rates run from 50 to 89 and the first 32 are kept, so the last slot holds 50 + 31 =
  // 81.
  EXPECT_EQ(g_adapters[0].rates[31], 81u);
}

TEST_F(AdapterTest, FailingQueriesRemoveCandidatesOrAdapters) {
  PfAdapterDescription noIdentifier = hostTestAdapter();
  noIdentifier.identifierFails = true;
  PfAdapterDescription noDesktop = hostTestAdapter();
  noDesktop.desktop.format = kPfFormatUnknown;  // windowed: every candidate has format 0
  PfAdapterDescription referenceOnly = hostTestAdapter();
  referenceOnly.halWindowedFormats = 0;
  PfAdapterDescription noDevice = hostTestAdapter();
  noDevice.halWindowedFormats = noDevice.refWindowedFormats = 0;
  PfAdapterDescription noCaps = hostTestAdapter();
  noCaps.halCapsFail = true;
  PfAdapterDescription small = hostTestAdapter();
  // The size limits cost this adapter its texture ability, although halTextureR5G6B5 stays true.
  small.halCaps = {1024, 256, false};
  g_pfHeadless.adapters = {noIdentifier, noDesktop, referenceOnly, noDevice, noCaps, small};
  bFullscreen = 0;
  enumerate();
  ASSERT_EQ(g_adapterCount, 3);
  // An ordinal is the place in the platform's list, not in g_adapters: 0, 1 and 3 drop out, so
  // records 0, 1 and 2 carry 2, 4 and 5.
  EXPECT_EQ(g_adapters[0].ordinal, 2u);
  EXPECT_EQ(g_adapters[0].deviceType, kPfDeviceRef);
  EXPECT_EQ(g_adapters[0].bTextureCapable, 0);  // textures are a hardware ability only
  // A failed capability query leaves the adapter in the list, but without textures.
  EXPECT_EQ(g_adapters[1].ordinal, 4u);
  EXPECT_EQ(g_adapters[1].bTextureCapable, 0);
  EXPECT_EQ(g_adapters[2].ordinal, 5u);
  EXPECT_EQ(g_adapters[2].bTextureCapable, 0);
  EXPECT_EQ(g_adapters[2].bDynamicTextures, 0);
}

TEST_F(AdapterTest, AtMostEightRecords) {
  g_pfHeadless.adapters.assign(10, hostTestAdapter());
  enumerate();
  EXPECT_EQ(g_adapterCount, kMaxAdapters);
  EXPECT_EQ(g_adapters[7].ordinal, 7u);
}

TEST_F(AdapterTest, SelectionFollowsTheConfiguredIndexWhenUsable) {
  PfAdapterDescription unusable = hostTestAdapter(kPfFormatX8R8G8B8);
  unusable.halTextureR5G6B5 = false;
  g_pfHeadless.adapters = {unusable, hostTestAdapter(), hostTestAdapter()};
  enumerate();
  ASSERT_EQ(g_adapterCount, 3);
  struct Case {
    int32_t configured;
    int32_t chosen;
  };
  // 5 and -1 lie outside the list and 0 is unusable, so each falls back to record 1, the first
  // usable one, and the index is rewritten to match.
  for (const Case c : {Case{2, 2}, Case{5, 1}, Case{0, 1}, Case{-1, 1}}) {
    int32_t index = c.configured;
    EXPECT_EQ(d3dSelectAdapter(&index), &g_adapters[c.chosen]) << c.configured;
    EXPECT_EQ(index, c.chosen);
  }
}

TEST_F(AdapterTest, RefreshRates) {
  AdapterInfo adapter = {};
  adapter.rateCount = 2;
  adapter.rates[0] = 60;
  adapter.rates[1] = 75;
  EXPECT_EQ(d3dFindRefreshRate(&adapter, 75), 75u);
  // A rate that is not listed gives the first listed one, and so does an index outside 0 to
  // rateCount - 1 below.
  EXPECT_EQ(d3dFindRefreshRate(&adapter, 85), 60u);
  EXPECT_EQ(d3dRefreshRateAt(&adapter, 1), 75u);
  EXPECT_EQ(d3dRefreshRateAt(&adapter, 2), 60u);
  EXPECT_EQ(d3dRefreshRateAt(&adapter, -1), 60u);
}

}  // namespace
