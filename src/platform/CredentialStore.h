#pragma once

#include <string>
#include <vector>

#include "base/Context.h"

namespace tovrel::platform {

/// Passwords in the desktop's Secret Service. A call may wait for the user to unlock the keyring, so none is made on
/// the main thread. Without a Secret Service the store is empty and refuses passwords with `ErrorKind::Unavailable`.
class CredentialStore {
public:
    /// Sees only the items that were stored under the same scope.
    explicit CredentialStore(std::string scope) : scope_(std::move(scope)) {}

    /// Empty when there is none or it cannot be read.
    std::string Password(const Context& context, const std::string& account) const;
    Result<std::vector<std::string>> Accounts(const Context& context) const;
    /// `label` is what a keyring manager shows.
    Result<void> Store(const Context& context, const std::string& account, const std::string& label,
                       const std::string& password) const;
    Result<void> Remove(const Context& context, const std::string& account) const;

private:
    const std::string scope_;
};

}  // namespace tovrel::platform
