#pragma once

#include <string_view>

namespace kiv {

// Qt Quick draws every web view. On a machine without a graphics processor its OpenGL path
// runs on a software rasterizer (Mesa's llvmpipe and the like), and each painted frame of a
// chat view then costs about twice the CPU that Qt Quick's own software renderer needs for
// it. So the web views draw in software there, and through OpenGL wherever a real driver is.
// A backend chosen in QT_QUICK_BACKEND or QSG_RHI_BACKEND is left as it is.
// Call after the application object is made and before the first web view.
void chooseWebViewGraphics();

// True for the OpenGL renderer names (GL_RENDERER) of software rasterizers.
bool isSoftwareRasterizer(std::string_view glRenderer);

}  // namespace kiv
