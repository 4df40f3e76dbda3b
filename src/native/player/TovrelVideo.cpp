#include "native/player/TovrelVideo.h"

#include <mpv/render_gl.h>

#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWindow>

#include "native/player/Player.h"

namespace tovrel::native {
namespace {

const QColor kBackground = QColor::fromRgbF(0.045F, 0.052F, 0.063F);
/// Qt's 32-bit RGB image holds each pixel as these bytes, in this order.
constexpr char kPictureFormat[] = "bgr0";

void* openGLFunction(void*, const char* name) {
    return reinterpret_cast<void*>(QOpenGLContext::currentContext()->getProcAddress(name));
}

bool drawnInSoftware(const QString& renderer) {
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("Software Rasterizer");
}

constexpr char kTrackList[] = "track-list";
constexpr char kUprightFilter[] = "@tovrel-upright";
constexpr char kToneMapLabel[] = "@tovrel-tone-map";
/// From the light of a high dynamic range, in the transfer named first, to that of an ordinary display.
constexpr char kToneMapFilter[] =
    "%1:lavfi=[zscale=tin=%2:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p]";

/// The filter that turns a picture by the display matrix of its file, as libmpv gives it (degrees clockwise); empty
/// when it stands upright as stored.
QString uprightFilter(int rotation) {
    switch ((rotation % 360 + 360) % 360) {
        case 90: return "transpose=clock";
        case 180: return "hflip,vflip";
        case 270: return "transpose=cclock";
        default: return {};
    }
}

/// Of the selected video track in libmpv's `track-list`; 0 when there is none.
int selectedVideoRotation(const QVariant& tracks) {
    for (const QVariant& track : tracks.toList()) {
        const QVariantMap fields = track.toMap();
        if (fields.value("type").toString() == "video" && fields.value("selected").toBool()) {
            return fields.value("demux-rotation").toInt();
        }
    }
    return 0;
}

}  // namespace

/// libmpv draws into this widget's framebuffer, which Qt then composes with the widgets above it.
class VideoSurface : public QOpenGLWidget {
public:
    explicit VideoSurface(TovrelVideo& view) : QOpenGLWidget(&view), view_(view) {
        // Keys, clicks and the pointer are the view's.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // libmpv covers every pixel, so Qt need not clear the picture first.
        setUpdateBehavior(PartialUpdate);
    }

protected:
    void initializeGL() override { view_.prepareRenderer(); }

    void paintGL() override {
        if (view_.renderer_) {
            view_.renderFrame(false);
            return;
        }
        context()->functions()->glClearColor(kBackground.redF(), kBackground.greenF(), kBackground.blueF(), 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    }

private:
    TovrelVideo& view_;
};

TovrelVideo::Renderer TovrelVideo::machineRenderer() {
    static const Renderer renderer = [] {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) {
            return Renderer::OpenGL;
        }
        const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        const bool software = name && drawnInSoftware(QString::fromLatin1(name));
        context.doneCurrent();
        return software ? Renderer::Software : Renderer::OpenGL;
    }();
    return renderer;
}

TovrelVideo::TovrelVideo(QWidget* parent, Renderer renderer) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    if (renderer == Renderer::OpenGL) {
        surface_ = new VideoSurface(*this);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

TovrelVideo::~TovrelVideo() {
    if (!renderer_) {
        return;
    }
    if (surface_) {
        surface_->makeCurrent();
        mpv_render_context_free(renderer_);
        surface_->doneCurrent();
    } else {
        mpv_render_context_free(renderer_);
    }
}

void TovrelVideo::setPlayer(Player& player) {
    player_ = &player;
    if (!surface_) {
        // libmpv's software renderer takes the turn of a portrait video for its own and then crops the picture as
        // stored by the turned shape, which aborts the process. The picture is turned by a filter instead, before the
        // renderer sees it.
        player.setOption("video-rotate", "no");
        player.keep(kTrackList);
        connect(&player, &Player::fileLoaded, this, &TovrelVideo::turnUpright);
        connect(&player, &Player::videoReconfigured, this, &TovrelVideo::mapToDisplayRange);
        prepareRenderer();
    } else if (surface_->isValid()) {
        surface_->makeCurrent();
        prepareRenderer();
    }
}

QImage TovrelVideo::copyFrame() {
    if (!renderer_ || size().isEmpty()) {
        return {};
    }
    if (surface_) {
        return surface_->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    // The picture shown may be older than the player's latest frame.
    renderPicture(false);
    return picture_.copy();
}

void TovrelVideo::prepareRenderer() {
    if (!player_ || renderer_) {
        return;
    }
    mpv_opengl_init_params openGL{.get_proc_address = openGLFunction, .get_proc_address_ctx = nullptr};
    mpv_render_param openGLParameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &openGL},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_param softwareParameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_param* parameters = surface_ ? openGLParameters : softwareParameters;
    if (const int result = mpv_render_context_create(&renderer_, player_->mpv(), parameters); result < 0) {
        renderer_ = nullptr;
        player_ = nullptr;
        emit failed(QString("Video initialization: %1").arg(mpv_error_string(result)));
        return;
    }
    // Runs on one of libmpv's threads.
    const auto frameReady = [](void* view) {
        QMetaObject::invokeMethod(static_cast<TovrelVideo*>(view), &TovrelVideo::showNextFrame, Qt::QueuedConnection);
    };
    mpv_render_context_set_update_callback(renderer_, frameReady, this);
}

void TovrelVideo::turnUpright() {
    const QString filter = uprightFilter(selectedVideoRotation(player_->current(kTrackList)));
    if (filter == uprightFilter_) {
        return;
    }
    uprightFilter_ = filter;
    // In place of every filter, the tone map of the last file with them.
    toneMap_.clear();
    player_->command(
        {"set", "vf", filter.isEmpty() ? QString("") : QString("%1:lavfi=[%2]").arg(kUprightFilter, filter)});
}

void TovrelVideo::mapToDisplayRange() {
    // The OpenGL renderer maps high dynamic range by itself; the software one would clip its highlights to white.
    const QString gamma = player_->readText("video-params/gamma");
    const QString transfer = gamma == "pq" ? "smpte2084" : gamma == "hlg" ? "arib-std-b67" : "";
    if (transfer == toneMap_) {
        return;
    }
    if (!toneMap_.isEmpty()) {
        player_->command({"vf", "remove", kToneMapLabel});
    }
    toneMap_ = transfer;
    if (!transfer.isEmpty()) {
        player_->command({"vf", "add", QString(kToneMapFilter).arg(kToneMapLabel, transfer)});
    }
}

void TovrelVideo::showNextFrame() {
    if (isVisible() && window()->windowHandle()->isExposed()) {
        if (surface_) {
            surface_->update();
        } else {
            update();
        }
        return;
    }
    // Qt paints nothing that cannot be seen, and the player would wait for each frame to be taken.
    if (surface_) {
        surface_->makeCurrent();
        renderFrame(true);
    } else {
        renderPicture(true);
    }
}

void TovrelVideo::paintEvent(QPaintEvent*) {
    if (surface_) {
        return;
    }
    QPainter painter(this);
    if (!renderer_) {
        painter.fillRect(rect(), kBackground);
        return;
    }
    renderPicture(false);
    painter.drawImage(rect(), picture_);
}

void TovrelVideo::resizeEvent(QResizeEvent*) {
    if (surface_) {
        surface_->setGeometry(rect());
    }
}

void TovrelVideo::renderFrame(bool skip) {
    const QSize pixels = size() * devicePixelRatio();
    mpv_opengl_fbo target{static_cast<int>(surface_->defaultFramebufferObject()), pixels.width(), pixels.height(), 0};
    int flip = 1;
    int skipRendering = skip ? 1 : 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(renderer_, parameters);
}

void TovrelVideo::renderPicture(bool skip) {
    const QSize pixels = size() * devicePixelRatio();
    if (picture_.size() != pixels) {
        picture_ = QImage(pixels, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(devicePixelRatio());
    }
    int pictureSize[2] = {pixels.width(), pixels.height()};
    auto stride = static_cast<size_t>(picture_.bytesPerLine());
    int skipRendering = skip ? 1 : 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_SW_SIZE, pictureSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(kPictureFormat)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, picture_.bits()},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(renderer_, parameters);
}

void TovrelVideo::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(*event);
}

void TovrelVideo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

}  // namespace tovrel::native
