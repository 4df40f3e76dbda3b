/*
 * Builds the sheet that shows a server's host and fingerprint. Accepting sends the event's own
 * config again with the fingerprint added as `trust`.
 */
#include "native/window/TrustSheet.h"

#include "native/Action.h"

namespace tovrel::native {

std::unique_ptr<Sheet> trustSheet(const Event& trust) {
    const QStringList paragraphs{
        trust.text("host"),
        trust.text("fingerprint"),
        "Compare this fingerprint with your server administrator. Tovrel will remember the key for future connections.",
    };
    auto sheet = std::make_unique<Sheet>("Trust this SSH server?", paragraphs.join("\n\n"),
                                         QStringList{"Trust and Connect", "Cancel"});
    // Captures the event by value, since the press comes after this function has returned.
    sheet->onButton(0, [trust] {
        QJsonObject config = trust.object("config");
        config.insert("trust", trust.text("fingerprint"));
        TovrelSendAction("connect", {{"config", config}});
    });
    return sheet;
}

}  // namespace tovrel::native
