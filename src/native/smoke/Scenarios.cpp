/*
 * Decides from the launch options and the environment which smoke scenarios run, and builds them.
 * One table ties each trigger to a factory, and both the question whether any scenario is armed
 * and the building of the armed ones go through the same test, so the two agree. A new scenario
 * needs a factory declared here and a row in the table.
 */
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {

using MakeScenario = std::unique_ptr<SmokeScenario> (*)(SmokeHarness&);

// These have external linkage and must stay outside the unnamed namespace below, or they would
// name different functions from the ones the scenario sources define.
std::unique_ptr<SmokeScenario> makePlaybackScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeSearchScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeEmptyWindowScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeAspectScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeSpeedScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeSiteSnapshotScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeHandoffScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeAirPlayEqualizerScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeEqualizerScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeInterfaceScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeInputScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeRecordingScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeDownloadScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeChromeScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makePlaylistScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeUpdatePanelScenario(SmokeHarness& smoke);
std::unique_ptr<SmokeScenario> makeSpeakerScenario(SmokeHarness& smoke);

namespace {

enum class Test {
    /// The variable reads as true.
    True,
    /// The variable exists, even when empty.
    Present,
    /// `--smoke` names a target.
    SmokeTarget,
};

// Holds a plain function pointer, which lets the whole table be a compile-time constant.
struct Row {
    // Looked up in the environment, except in the SmokeTarget row, where it is only a label and
    // the launch options decide.
    const char* variable;
    Test test;
    MakeScenario make;
};

/// The order in which armed scenarios start. When several run at once, the checks of the last one started receive
/// every later check, and the first finisher ends the run for all.
constexpr Row kScenarios[] = {
    {"--smoke", Test::SmokeTarget, makePlaybackScenario},
    {"TOVREL_SMOKE_SEARCH", Test::True, makeSearchScenario},
    {"TOVREL_SMOKE_EMPTY_WINDOW", Test::True, makeEmptyWindowScenario},
    {"TOVREL_SMOKE_INPUT", Test::True, makeInputScenario},
    {"TOVREL_SMOKE_PLAYLIST", Test::True, makePlaylistScenario},
    {"TOVREL_SMOKE_EQUALIZER", Test::Present, makeEqualizerScenario},
    {"TOVREL_SMOKE_AIRPLAY_EQ", Test::Present, makeAirPlayEqualizerScenario},
    {"TOVREL_SMOKE_UPNP_URL", Test::Present, makeSpeakerScenario},
    {"TOVREL_SMOKE_SPEED", Test::Present, makeSpeedScenario},
    {"TOVREL_SMOKE_INTERFACE", Test::True, makeInterfaceScenario},
    {"TOVREL_SMOKE_CHROME", Test::True, makeChromeScenario},
    {"TOVREL_SMOKE_ASPECT", Test::True, makeAspectScenario},
    {"TOVREL_SMOKE_RECORDING", Test::True, makeRecordingScenario},
    {"TOVREL_SMOKE_HANDOFF", Test::True, makeHandoffScenario},
    {"TOVREL_SMOKE_DOWNLOAD", Test::True, makeDownloadScenario},
    {"TOVREL_SITE_SNAPSHOT", Test::True, makeSiteSnapshotScenario},
    {"TOVREL_SMOKE_UPDATER", Test::True, makeUpdatePanelScenario},
};

// For a variable set to an empty string, Present arms the row, so the speed scenario can be
// started without giving a value.
bool isArmed(const Row& row, const LaunchOptions& options) {
    switch (row.test) {
        case Test::True: return smokeTrue(row.variable);
        case Test::Present: return smokePresent(row.variable);
        case Test::SmokeTarget: return !options.smoke.isEmpty();
    }
    // Reached only with a value outside the enumeration; such a row stays unarmed.
    return false;
}

}  // namespace

// Builds the scenarios in table order without starting them, and hands their ownership to the
// caller. The result is empty when nothing is armed.
std::vector<std::unique_ptr<SmokeScenario>> makeArmedScenarios(SmokeHarness& smoke) {
    std::vector<std::unique_ptr<SmokeScenario>> scenarios;
    for (const Row& row : kScenarios) {
        if (isArmed(row, smoke.options())) {
            scenarios.push_back(row.make(smoke));
        }
    }
    return scenarios;
}

// Stops at the first armed row and builds nothing, so it can be asked before the harness is ready
// to take scenarios.
bool anySmokeScenarioArmed(const LaunchOptions& options) {
    return std::ranges::any_of(kScenarios, [&](const Row& row) { return isArmed(row, options); });
}

}  // namespace tovrel::native
