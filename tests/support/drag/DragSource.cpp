// A stand-in for a file manager: a small window from which a press of the mouse drags the files and links given as
// arguments, as URLs and as lines of text. It prints READY once the window is on screen.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QStringList targets) : targets_(std::move(targets)) {
        setWindowTitle("Files");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        setGeometry(0, 0, 160, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        QList<QUrl> urls;
        for (const QString& target : targets_) {
            urls.append(target.startsWith('/') ? QUrl::fromLocalFile(target) : QUrl(target));
        }
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        mime->setText(targets_.join('\n'));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        std::printf("DROPPED %d\n", drag->exec(Qt::CopyAction) == Qt::CopyAction);
        std::fflush(stdout);
    }

    void showEvent(QShowEvent*) override {
        QTimer::singleShot(200, this, [] {
            std::printf("READY\n");
            std::fflush(stdout);
        });
    }

private:
    QStringList targets_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    DragSource window(QApplication::arguments().mid(1));
    window.show();
    return QApplication::exec();
}
