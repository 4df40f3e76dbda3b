#pragma once

#include <QFileDialog>
#include <functional>

namespace tovrel::native {

/// An open or a save panel for one path. `Sheets::present` shows it.
class FilePanel : public QFileDialog {
public:
    enum class Purpose { OpenFile, OpenFileOrFolder, Save };

    struct Options {
        Purpose purpose = Purpose::OpenFile;
        /// The name proposed for saving.
        QString name = {};
        /// Where the panel starts; the home folder when empty.
        QString directory = {};
        /// Without dots; any file when empty. The first is added to a saved name that has none.
        QStringList extensions = {};
    };

    FilePanel(const Options& options, std::function<void(const QString& path)> chosen);

    void accept() override;

private:
    Purpose purpose_;
};

}  // namespace tovrel::native
