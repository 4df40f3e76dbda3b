#pragma once

#include <QCheckBox>
#include <QLineEdit>

#include "native/sources/Profile.h"

namespace tovrel::native {

/// The fields of the dialog for a single HTTP(S) video.
class UrlForm : public QWidget {
public:
    explicit UrlForm(const Profile& prefill);

    Profile profile() const;

    QLineEdit url{this};
    QLineEdit user{this};
    QLineEdit password{this};
    QCheckBox remember{"Remember the password", this};
};

}  // namespace tovrel::native
