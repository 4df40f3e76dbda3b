/*
 * Keeps passwords in the keyring through libsecret's blocking calls, with scope and account as the
 * attributes that identify an item. Each method creates a `Call`, which lends libsecret a
 * cancellable and a place for the error and ties both to the context. `Finish` turns that error
 * into a result. `Password` reports no errors, and `Accounts` takes a missing service for an empty
 * store.
 */
#include "platform/CredentialStore.h"

#include <memory>

#include <libsecret/secret.h>

#include "base/Text.h"

namespace tovrel::platform {

namespace {

constexpr char kScope[] = "scope";
constexpr char kAccount[] = "account";
// Items are found by these two attributes and not by their label, so storing the same pair again
// replaces the password.
const SecretSchema kSchema = {"app.tovrel.SavedServer",
                              SECRET_SCHEMA_NONE,
                              {{kScope, SECRET_SCHEMA_ATTRIBUTE_STRING}, {kAccount, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

/// One blocking libsecret call: cancels it with the context and owns its error.
class Call {
public:
    explicit Call(const Context& context)
        : context_(context), subscription_(context.OnDone([this] { g_cancellable_cancel(cancellable()); })) {}
    ~Call() { g_clear_error(&error_); }

    GCancellable* cancellable() const { return cancellable_.get(); }
    GError** error() { return &error_; }

    /// Whether the call failed for want of a session bus or of a service on it.
    bool FoundNoService() const {
        // Cancellation arrives in the `G_IO_ERROR` domain too. Without the check of the context, a
        // cancelled call would pass for a missing service.
        return error_ && !context_.Done() &&
               (error_->domain == G_IO_ERROR || error_->domain == G_SPAWN_ERROR ||
                error_->domain == G_SPAWN_EXIT_ERROR ||
                g_error_matches(error_, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error_, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
    }

    Result<void> Finish() const {
        if (!error_) {
            return {};
        }
        // Asked first, so that a cancelled call reports the context's error and not a refusal by
        // the keyring.
        TRY(context_.Check());
        if (FoundNoService()) {
            return Fail("the password cannot be remembered, because no keyring (Secret Service) is running",
                        ErrorKind::Unavailable);
        }
        return Fail(std::string("the keyring refused: ") + error_->message);
    }

private:
    const Context& context_;
    // Declared before the subscription, whose callback uses it: members are built in this order
    // and destroyed in reverse, so it exists for as long as the subscription does.
    const std::unique_ptr<GCancellable, void (*)(gpointer)> cancellable_{g_cancellable_new(), g_object_unref};
    const Subscription subscription_;
    GError* error_ = nullptr;
};

}  // namespace

std::string CredentialStore::Password(const Context& context, const std::string& account) const {
    Call call(context);
    // libsecret's own buffer goes back through `secret_password_free`, which clears it; the caller
    // gets a copy. Null, for no match or an error, becomes the empty string.
    const std::unique_ptr<gchar, void (*)(gchar*)> password(
        secret_password_lookup_sync(&kSchema, call.cancellable(), call.error(), kScope, scope_.c_str(), kAccount,
                                    account.c_str(), nullptr),
        secret_password_free);
    return password ? password.get() : "";
}

Result<std::vector<std::string>> CredentialStore::Accounts(const Context& context) const {
    Call call(context);
    // Naming only the scope matches all its accounts, and without `SECRET_SEARCH_ALL` just one
    // item would come back. The secrets themselves are not loaded.
    GList* items = secret_password_search_sync(&kSchema, SECRET_SEARCH_ALL, call.cancellable(), call.error(), kScope,
                                               scope_.c_str(), nullptr);
    std::vector<std::string> accounts;
    for (const GList* item = items; item; item = item->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
        if (const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, kAccount))) {
            // Copied here, because the text belongs to the table released below.
            accounts.emplace_back(account);
        }
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    // Without a service the empty list is a success; other errors are passed on.
    if (!call.FoundNoService()) {
        TRY(call.Finish());
    }
    return accounts;
}

Result<void> CredentialStore::Store(const Context& context, const std::string& account, const std::string& label,
                                    const std::string& password) const {
    Call call(context);
    // The label travels over D-Bus, which accepts only valid UTF-8 in strings.
    const bool stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, ToValidUtf8(label).c_str(),
                                                   password.c_str(), call.cancellable(), call.error(), kScope,
                                                   scope_.c_str(), kAccount, account.c_str(), nullptr);
    TRY(call.Finish());
    if (!stored) {
        return Fail("the keyring did not store the password");
    }
    return {};
}

Result<void> CredentialStore::Remove(const Context& context, const std::string& account) const {
    Call call(context);
    // The returned flag only says whether something was removed. It is ignored, so removing an
    // unknown account succeeds.
    secret_password_clear_sync(&kSchema, call.cancellable(), call.error(), kScope, scope_.c_str(), kAccount,
                               account.c_str(), nullptr);
    return call.Finish();
}

}  // namespace tovrel::platform
