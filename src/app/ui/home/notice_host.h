#pragma once

#include "models/app_notice.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace hl {

// The app-wide floating message: one at a time, a newer notice replaces the
// one on screen at once. Errors stay 6 seconds on the error colour, others 3.
class NoticeHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kErrorMs = 6000;
    static constexpr int kInfoMs = 3000;

    // Floats over the bottom of host.
    explicit NoticeHost(QWidget* host);

    void show(const AppNotice& notice);
    QString text() const;
    bool isError() const { return m_error; }
    bool isShowing() const { return isVisible(); }
    // How long the current message stays up.
    int durationMs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QTimer* m_timer;
    bool m_error = false;
};

} // namespace hl
