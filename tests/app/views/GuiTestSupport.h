#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWebEngineView;

namespace kiv::gui_test {

// Runs the event loop until the condition holds or the deadline passes; returns the
// condition. The deadline only bounds a failing test.
bool waitUntil(const std::function<bool()>& condition, int deadlineMs = 15000);

// The value of a script run in the program's own world of the view's page.
QVariant evaluate(QWebEngineView& view, const QString& script);

}  // namespace kiv::gui_test
