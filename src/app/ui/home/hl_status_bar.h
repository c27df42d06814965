#pragma once

#include "app/ui/ui_context.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace hl {

class TorrentEngine;

// One text item of the status bar; clickable when it has an action.
class StatusItem : public QLabel {
    Q_OBJECT
public:
    explicit StatusItem(const QString& objectName, QWidget* parent = nullptr);

    void setDotColor(const QColor& colour);
    void setTextColor(const QColor& colour);
    void setOnClick(std::function<void()> action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onClick;
    QColor m_dot;
};

// The bar under the main row: engine and port, DHT, engine name, fast peers,
// schedule, and the transfer totals. Rebuilt on every controller change.
class HlStatusBar : public QWidget {
    Q_OBJECT
public:
    HlStatusBar(UiContext context, QString engineName, QWidget* parent = nullptr);

    void refresh();

    // Texts as shown, for the tests and the screen reader.
    QString itemText(const QString& objectName) const;
    bool isItemShown(const QString& objectName) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusItem* addItem(const QString& objectName);
    QWidget* addDivider();

    UiContext m_context;
    QHBoxLayout* m_layout;
    StatusItem* m_engine;
    StatusItem* m_dht;
    StatusItem* m_name;
    QWidget* m_fastDivider;
    StatusItem* m_fast;
    QWidget* m_scheduleDivider;
    StatusItem* m_schedule;
    StatusItem* m_download;
    StatusItem* m_upload;
};

} // namespace hl
