#include "native/widgets/FilePanel.h"

namespace tovrel::native {

FilePanel::FilePanel(const Options& options, std::function<void(const QString&)> chosen) : purpose_(options.purpose) {
    // The desktops' own panels choose either a file or a folder, never one of both.
    setOption(DontUseNativeDialog, purpose_ == Purpose::OpenFileOrFolder);
    setDirectory(options.directory.isEmpty() ? QDir::homePath() : options.directory);
    if (!options.extensions.isEmpty()) {
        setNameFilter("*." + options.extensions.join(" *."));
    }
    if (purpose_ == Purpose::Save) {
        setAcceptMode(AcceptSave);
        setDefaultSuffix(options.extensions.value(0));
        selectFile(options.name);
    } else {
        setFileMode(ExistingFile);
    }
    connect(this, &QDialog::accepted, this, [this, chosen = std::move(chosen)] {
        if (const QStringList paths = selectedFiles(); !paths.isEmpty()) {
            chosen(paths.first());
        }
    });
}

void FilePanel::accept() {
    // Qt would step into the selected folder. A double click still does.
    if (purpose_ == Purpose::OpenFileOrFolder && QFileInfo(selectedFiles().value(0)).isDir()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

}  // namespace tovrel::native
