#pragma once

#include <string>
#include <string_view>

#include "base/OpenFile.h"

namespace tovrel::inline base {

/// Whether a file must survive a power cut. What the user made must; a cache entry can be made again.
enum class Durability { Synced, Cache };

/// A file that is written under a temporary name beside its final one, and appears there whole or not at all. A new
/// file is owner-only; one that is there already keeps its mode, and a name that is the user's own symbolic link is
/// followed to the file that it names. Write errors name the final file. The temporary file is removed unless it was
/// committed.
class AtomicFile {
public:
    /// The temporary name is `prefix`, a random text and `suffix`.
    static Result<AtomicFile> Create(std::string path, std::string_view prefix = ".tmp-", std::string_view suffix = {});

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    /// The temporary file. A child process may write it by its path.
    OpenFile& file() { return file_; }

    Result<void> Write(std::string_view bytes);
    /// Moves the file to its final name, replacing what is there.
    Result<void> Commit(Durability durability = Durability::Synced);

private:
    AtomicFile(OpenFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    Result<void> Named(Result<void> done) const;

    OpenFile file_;
    std::string path_;
    bool temporary_ = true;
};

/// Replaces the file at `path` through an `AtomicFile`.
Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                 Durability durability = Durability::Synced, std::string_view prefix = ".tmp-");

}  // namespace tovrel::inline base
