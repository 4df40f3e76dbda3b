#pragma once

#include <QMenu>
#include <memory>

#include "native/Event.h"
#include "native/sources/Profile.h"

namespace tovrel::native {

class MainMenu;
class Sheets;
class Sidebar;

/// The dialogs in which a source is opened, and the sidebar's saved sources. It validates nothing: the back end answers
/// a bad profile with an error or a question.
class Sources : public QObject {
public:
    Sources(Sidebar& sidebar, MainMenu& menu, Sheets& sheets);

    void receiveHosts(const Event& event);
    void receiveProfile(const Event& event) { profile_ = event.object("config"); }
    void receiveSourceRemoved(const Event&) { profile_ = {}; }
    void receiveHttpAuth(const Event& event) { showURL(event.object("config"), event.text("text")); }

    /// A new menu with an item for forgetting each saved source, which holds that source as its data.
    std::unique_ptr<QMenu> removeSourcesMenu() const;
    /// The saved sources, newest first.
    const QList<Profile>& hosts() const { return hosts_; }
    /// The server dialog, filled in from a profile that is not saved.
    void showServerDialog(const Profile& pending);

private:
    void selectSource(int item);
    void showRemoveSources();

    void showServerDialog();
    void showURL(const Profile& prefill, const QString& message = {});
    void openTorrent();
    void openLocal();
    void connectTo(const Profile& profile);

    Sidebar& sidebar_;
    Sheets& sheets_;
    QList<Profile> hosts_;
    /// The last one chosen, submitted or announced.
    Profile profile_;
    std::unique_ptr<QMenu> removeMenu_;
};

}  // namespace tovrel::native
