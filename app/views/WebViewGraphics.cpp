/*
 * Probes the OpenGL driver once through a throwaway context and switches Qt Quick to software
 * drawing when there is no OpenGL or its renderer is itself software. A backend set in the
 * environment ends the choice before the probe.
 */
#include "app/views/WebViewGraphics.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>
#include <optional>
#include <string>

namespace kiv {
namespace {

// The renderer name of the default OpenGL context, or nothing when there is no OpenGL.
std::optional<std::string> openGlRenderer() {
    // An offscreen surface lets the context become current without showing a window.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::optional<std::string> renderer;
    // The name is copied into a string while the context is still current, as the driver owns the
    // original.
    if (name != nullptr) renderer = name;
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool isSoftwareRasterizer(std::string_view glRenderer) {
    constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe",
                                                           "Software Rasterizer", "swrast", "SWR"};
    for (const std::string_view name : kSoftware) {
        // Searched for as a part, since drivers add details around the name; upper and lower case
        // count.
        if (glRenderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

void chooseWebViewGraphics() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const std::optional<std::string> renderer = openGlRenderer();
    if (!renderer || isSoftwareRasterizer(*renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace kiv
