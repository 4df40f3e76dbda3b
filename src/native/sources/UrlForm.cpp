/*
 * Lays out the fields for a video URL and its login, fills them from a profile, and packs their
 * contents into a new profile on request. The constructor reads the same keys that profile()
 * writes, so a profile taken from one form can fill another. Nothing is checked here.
 */
#include "native/sources/UrlForm.h"

#include "native/widgets/Frames.h"
#include "native/widgets/Label.h"

namespace tovrel::native {

UrlForm::UrlForm(const Profile& prefill) {
    resize(460, 172);
    const struct {
        QLineEdit& field;
        const char *name, *key, *placeholder;
    } rows[] = {
        {url, "Video URL", "source", "https://example.com/video.mp4"},
        {user, "Username", "user", "Optional"},
        {password, "Password", "password", "Optional"},
    };
    constexpr int kRowPitch = 36;
    // Counted from the bottom edge: the rows land at 136, 100 and 64, which leaves 28 for the
    // check box and 2 for the hint.
    int y = 136;
    for (const auto& [field, name, key, placeholder] : rows) {
        placeFromBottom(*new Label(name, theme::font(12), theme::brightText(), this), 0, y + 4, 88, 20);
        placeFromBottom(field, 92, y, 368, 26);
        field.setAccessibleName(name);
        field.setPlaceholderText(placeholder);
        field.setText(prefill[key].toString());
        y -= kRowPitch;
    }
    password.setEchoMode(QLineEdit::Password);
    remember.setChecked(prefill["remember"].toBool());
    placeFromBottom(remember, 92, 28, 368, 24);

    auto* hint = new Label("URLs stay in Saved sources. HTTPS encrypts your login details.", theme::font(10),
                           theme::dimText(), this);
    placeFromBottom(*hint, 0, 2, 460, 20);
}

Profile UrlForm::profile() const {
    // The back end reads the real scheme from the URL.
    return {{"protocol", "http"},
            {"source", url.text()},
            {"user", user.text()},
            {"password", password.text()},
            {"remember", remember.isChecked()}};
}

}  // namespace tovrel::native
