#pragma once

namespace tovrel::platform {

/// Makes the allocator hand every large block back to the system as soon as it is freed. Call it before the first
/// thread starts.
///
/// Left to itself, the allocator raises the size from which it maps blocks apart to that of the largest block freed so
/// far (up to 32 MiB), and cuts smaller ones from the arena of the thread that asks. The player decodes and demuxes on
/// threads of its own, so after one film of large frames each of those arenas would keep what it held at its fullest,
/// long after the film has ended: the app's memory would grow with each switch to a large film, and slowly with each
/// ordinary one.
void ReturnLargeBlocksWhenFreed();

}  // namespace tovrel::platform
