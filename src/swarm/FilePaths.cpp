/*
 * Reads the file paths out of a torrent's info dictionary and refuses the whole torrent if one of
 * them is unfit. Collect picks one of three layouts: the version-2 tree, the version-1 list, or a
 * single file named by the torrent itself. FilePaths then checks what was collected, so the
 * collectors may pass on empty or odd paths.
 */
#include "swarm/FilePaths.h"

#include <set>

#include <libtorrent/bdecode.hpp>

#include "base/Text.h"

namespace tovrel::swarm {
namespace {

using Node = lt::bdecode_node;

/// How padding was marked before there was an attribute for it.
constexpr std::string_view kPaddingPrefix = "_____padding_file_";

/// A version-2 info has a tree of folders, in which a file is a folder whose only member has an empty name.
void CollectTree(const Node& tree, const std::string& prefix, std::vector<std::string>& paths) {
    for (int index = 0; index < tree.dict_size(); ++index) {
        const auto [name, member] = tree.dict_at(index);
        if (member.type() != Node::dict_t) {
            continue;
        }
        const std::string path = prefix + std::string(name);
        // For {"a": {"b.mkv": {"": {...}}}}, "a" is entered as a folder, and "b.mkv", whose one
        // member has the empty name, yields "a/b.mkv".
        if (member.dict_size() == 1 && member.dict_at(0).first.empty()) {
            paths.push_back(path);
        } else {
            CollectTree(member, path + "/", paths);
        }
    }
}

void CollectListed(const Node& file, std::vector<std::string>& paths) {
    if (file.type() != Node::dict_t || Contains(std::string(file.dict_find_string_value("attr")), "p")) {
        return;
    }
    const Node utf8Elements = file.dict_find_list("path.utf-8");
    const Node elements = utf8Elements ? utf8Elements : file.dict_find_list("path");
    std::vector<std::string> names;
    for (int index = 0; elements && index < elements.list_size(); ++index) {
        names.emplace_back(elements.list_string_value_at(index));
    }
    // An entry without a path list joins to an empty text, which is kept here and makes Check
    // refuse the torrent.
    if (std::string path = JoinTexts(names, "/"); !Contains(path, kPaddingPrefix)) {
        paths.push_back(std::move(path));
    }
}

std::vector<std::string> Collect(const Node& info) {
    std::vector<std::string> paths;
    // The tree comes first, so a hybrid torrent, which has both layouts, does not list its files
    // twice.
    if (const Node tree = info.dict_find_dict("file tree"); tree && info.dict_find_int_value("meta version") >= 2) {
        CollectTree(tree, "", paths);
    } else if (const Node files = info.dict_find_list("files")) {
        for (int index = 0; index < files.list_size(); ++index) {
            CollectListed(files.list_at(index), paths);
        }
    } else if (const auto name = TorrentName(info)) {
        paths.push_back(*name);
    }
    return paths;
}

Result<void> Check(std::string_view path) {
    if (path.empty() || path.starts_with('/') || Contains(path, "\\")) {
        return Fail("Unsupported torrent file path");
    }
    // Empty elements are refused as well, so "a//b" fails; as a second spelling of "a/b" it would
    // otherwise get past the duplicate check.
    for (const std::string_view element : Split(path, "/")) {
        if (element.empty() || element == "." || element == "..") {
            return Fail("Unsafe torrent file path");
        }
    }
    return {};
}

}  // namespace

std::optional<std::string> TorrentName(const Node& info) {
    for (const char* key : {"name.utf-8", "name"}) {
        if (const Node name = info.dict_find_string(key)) {
            return std::string(name.string_value());
        }
    }
    return std::nullopt;
}

Result<std::vector<std::string>> FilePaths(const Node& info) {
    std::vector<std::string> paths = Collect(info);
    // The views point into the strings of paths, which must not change while this set is in use.
    std::set<std::string_view> seen;
    for (const std::string& path : paths) {
        TRY(Check(path));
        if (!seen.insert(path).second) {
            return Fail("Duplicate torrent file path");
        }
    }
    return paths;
}

}  // namespace tovrel::swarm
