/*
 * Checks, through a Backend and its JSON events, that the update actions, visible and ready each
 * do their own work, and that a rolled-back update is reported as an error when ready arrives.
 */
#include "app/Backend.h"
#include "support/Test.h"
#include "support/app/EventLog.h"

namespace tovrel::app {
namespace {

TEST(Updates, TakeTheirOwnActionsAndAddTheRollbackNoticeToReady) {
    const TempFolder home;
    EventLog log;
    const auto backend = Must(Backend::New({.dataDir = home.path(), .updateRolledBack = true},
                                           [&log](const std::string& event) { log.Add(Must(json::Parse(event))); }));
    backend->dispatchAction(R"({"action":"update-started"})");
    backend->dispatchAction(R"({"action":"update-cancel"})");
    log.Await("update", {{"phase", "cancelled"}});
    // These paths are spelled like actions but must not run them, so the cancelled phase stays the
    // single update event.
    backend->dispatchAction(R"({"action":"visible","paths":["ready","update-check"]})");
    EXPECT_EQ(log.All("update").size(), 1u);
    EXPECT_TRUE(log.All("error").empty());

    backend->dispatchAction(R"({"action":"ready"})");
    EXPECT_TRUE(log.Await("error")["text"].Text().starts_with("The updated app could not start."));
    log.Await("hosts");
    // The closing brace is missing, so the text is not valid JSON and must end in the general
    // error.
    backend->dispatchAction(R"({"action":"update-check")");
    log.Await("error", {{"text", "Could not process that action. Please try again"}});
}

}  // namespace
}  // namespace tovrel::app
