#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"
#include "update/Build.h"

// An update's workspace is a private folder beside the bundle, so that the two can be exchanged by a rename.
namespace tovrel::update {

constexpr std::string_view kWorkspacePrefix = ".tovrel-update-";

constexpr std::string_view kManifestFile = "release.qup";
constexpr std::string_view kArchiveFile = "release.zip";
/// Holds the new bundle, and after the exchange the previous one.
constexpr std::string_view kStageFolder = "stage";
/// The process id of the new app, once it has started properly.
constexpr std::string_view kHealthFile = "healthy";
constexpr std::string_view kFailureFile = "failure.txt";

Result<void> validateWorkspace(const std::string& bundle, const std::string& workspace);

/// Beside the bundle. A helper holds its lock for as long as it runs, and so owns every workspace meanwhile.
std::string LockFileFor(const std::string& bundle);

/// Removes the workspaces beside the bundle that nobody will use again: those that no running helper owns, except
/// the ones that hold the report of a failed update, which go only once `reportShown` says that the user has seen it.
void RemoveLeftovers(const std::string& bundle, bool reportShown);

/// The error of an operation on a file of the workspace or the stage, which names the file alone: the user sees it,
/// and the path leads through the user's folders.
Error NamingFile(const Error& error, std::string_view operation, std::string_view name);

/// Leaves only the failure's report in a workspace that the helper has given up.
void KeepOnlyReport(const std::string& workspace);

/// Tells the waiting helper that this process started properly. Does nothing with an empty workspace.
Result<void> MarkHealthy(const Build& build, const std::string& executable, const std::string& workspace);

}  // namespace tovrel::update
