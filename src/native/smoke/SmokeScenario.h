#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "native/Components.h"
#include "native/smoke/SmokeHarness.h"

namespace tovrel::native {

/// One self-test scenario: a chain of steps that drives the real window and records named checks.
///
/// A scenario is made at launch when its switch is on, and lives until the app ends. `start` is called once, at the
/// end of launch and before the launch target opens, so that its first wait also covers opening and loading. Its first
/// act is `smoke_.beginChecks()`; every later step runs from a wait's completion or from `smoke_.after`, and the last
/// one ends the run through a finisher (`smoke_.finishAspectSmoke()`).
///
/// Rules that keep a run honest: record a check only from what was measured, never as a constant; a step that cannot
/// find what it needs records false and goes on or finishes, and never dereferences a missing object; errors reach
/// standard error, never a sheet (the harness sees to that).
///
/// To add one: a file `NameScenario.cpp` in this folder with a class derived from this one and a factory
/// `std::unique_ptr<SmokeScenario> makeNameScenario(SmokeHarness&)`, and that factory in the row of its switch in
/// Scenarios.cpp. The runner in tests/smoke then lists its expected checks.
class SmokeScenario : public QObject {
public:
    explicit SmokeScenario(SmokeHarness& smoke) : smoke_(smoke), ui_(smoke.ui()) {}

    virtual void start() = 0;

protected:
    SmokeHarness& smoke_;
    Components& ui_;
};

/// The scenarios that the environment and the options arm, in the order in which they start.
std::vector<std::unique_ptr<SmokeScenario>> makeArmedScenarios(SmokeHarness& smoke);
/// Whether any scenario is armed.
bool anySmokeScenarioArmed(const LaunchOptions& options);

}  // namespace tovrel::native
