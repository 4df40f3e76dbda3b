#include "native/player/TovrelVideo.h"

#include <mpv/render_gl.h>

#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include "native/player/Player.h"

namespace tovrel::native {
namespace {

void* openGLFunction(void*, const char* name) {
    return reinterpret_cast<void*>(QOpenGLContext::currentContext()->getProcAddress(name));
}

}  // namespace

TovrelVideo::TovrelVideo(QWidget* parent) : QOpenGLWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // libmpv covers every pixel, so Qt need not clear the picture first.
    setUpdateBehavior(PartialUpdate);
}

TovrelVideo::~TovrelVideo() {
    if (renderer_) {
        makeCurrent();
        mpv_render_context_free(renderer_);
        doneCurrent();
    }
}

void TovrelVideo::setPlayer(Player& player) {
    player_ = &player;
    if (isValid()) {
        makeCurrent();
        prepareOpenGL();
    }
}

QImage TovrelVideo::copyFrame() {
    if (!renderer_ || size().isEmpty()) {
        return {};
    }
    return grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

void TovrelVideo::initializeGL() {
    prepareOpenGL();
}

void TovrelVideo::prepareOpenGL() {
    if (!player_ || renderer_) {
        return;
    }
    mpv_opengl_init_params openGL{.get_proc_address = openGLFunction, .get_proc_address_ctx = nullptr};
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &openGL},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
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

void TovrelVideo::showNextFrame() {
    if (isVisible() && window()->windowHandle()->isExposed()) {
        update();
        return;
    }
    // Qt paints nothing that cannot be seen, and the player would wait for each frame to be taken.
    makeCurrent();
    renderFrame(true);
}

void TovrelVideo::paintGL() {
    if (renderer_) {
        renderFrame(false);
        return;
    }
    context()->functions()->glClearColor(0.045F, 0.052F, 0.063F, 1);
    context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
}

void TovrelVideo::renderFrame(bool skip) {
    const QSize pixels = size() * devicePixelRatio();
    mpv_opengl_fbo target{static_cast<int>(defaultFramebufferObject()), pixels.width(), pixels.height(), 0};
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

void TovrelVideo::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(*event);
}

void TovrelVideo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

}  // namespace tovrel::native
