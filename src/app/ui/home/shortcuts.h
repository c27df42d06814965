/*
 * Returns each of the app's key bindings as a new QKeySequence. Those built from standard keys
 * (Open, New) take the platform's own binding, and Qt::CTRL stands for the Command key on macOS.
 * Remove has two bindings, so it returns a list.
 */
#pragma once

#include <QKeySequence>
#include <QList>

// The app's key bindings, as this platform writes them (Ctrl here, ⌘ on macOS).
namespace hl::shortcuts {

inline QKeySequence addTorrent() { return QKeySequence(QKeySequence::Open); }
inline QKeySequence addUrl() { return QKeySequence(Qt::CTRL | Qt::Key_U); }
inline QKeySequence createTorrent() { return QKeySequence(QKeySequence::New); }
inline QKeySequence preferences() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }
inline QKeySequence toggleDetails() { return QKeySequence(Qt::CTRL | Qt::Key_I); }
inline QKeySequence torrentsView() { return QKeySequence(Qt::CTRL | Qt::Key_1); }
inline QKeySequence feedView() { return QKeySequence(Qt::CTRL | Qt::Key_2); }
inline QKeySequence sitesView() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B); }
inline QKeySequence searchView() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F); }
inline QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
inline QKeySequence selectAll() { return QKeySequence(Qt::CTRL | Qt::Key_A); }
// Forward Delete first: the toolbar names it.
inline QList<QKeySequence> removeKeys()
{
    return {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)};
}

} // namespace hl::shortcuts
