#pragma once

#include "engine/engine_models.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace hl {

class TorrentEngine;

// Whether Harborline opens magnet links and .torrent files, and buttons to
// make it the default for either. The answers come from the engine; the
// section asks again whenever the application becomes active, so a change
// made in the desktop's settings shows up on return.
class DefaultAppsSection : public QWidget {
    Q_OBJECT
public:
    // Where the section gets its answers. Neither function may be a
    // coroutine that keeps state of its own: the tasks can outlive the section.
    struct Source {
        std::function<QCoro::Task<DefaultHandlers>()> defaultHandlers;
        std::function<QCoro::Task<DefaultHandlers>(bool magnet)> makeDefaultHandler;
    };
    static Source engineSource(TorrentEngine& engine);

    enum class Kind { magnet, torrent };

    explicit DefaultAppsSection(Source source, QWidget* parent = nullptr);

    // The status line of a row for the handlers known so far.
    static QString statusText(Kind kind, const std::optional<DefaultHandlers>& handlers);
    static QString titleOf(Kind kind);

    const std::optional<DefaultHandlers>& handlers() const { return m_handlers; }
    const QString& errorText() const { return m_error; }
    bool isBusy() const { return m_busy; }
    QLabel* statusLabel(Kind kind) const;
    QPushButton* makeDefaultButton(Kind kind) const;
    QWidget* defaultMark(Kind kind) const;
    QLabel* errorLabel() const { return m_errorLabel; }

    // Asks the engine again (also done when the app becomes active).
    void reload();

private:
    struct Row {
        QLabel* status = nullptr;
        QPushButton* button = nullptr;
        QWidget* mark = nullptr;
    };
    QWidget* buildRow(Kind kind, Row& row);
    QCoro::Task<void> load();
    QCoro::Task<void> makeDefault(Kind kind);
    void refresh();
    const Row& rowOf(Kind kind) const { return kind == Kind::magnet ? m_magnet : m_torrent; }

    Source m_source;
    std::optional<DefaultHandlers> m_handlers;
    QString m_error;
    bool m_busy = false;
    Row m_magnet;
    Row m_torrent;
    QLabel* m_errorLabel = nullptr;
};

} // namespace hl
