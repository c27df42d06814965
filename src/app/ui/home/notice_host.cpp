/*
 * A toast that floats near the bottom centre of its host widget. show sets the text and its
 * colour, resizes and places the toast, raises it above its siblings and starts a single-shot
 * timer that hides it. An event filter on the host calls place again whenever the host is resized,
 * and paintEvent draws the rounded background.
 */
#include "app/ui/home/notice_host.h"

#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace hl {

NoticeHost::NoticeHost(QWidget* host) : QWidget(host), m_label(new QLabel(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("noticeHost"));
    // Mouse events are kept, so clicks on the toast do not reach the widgets under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_label->setObjectName(QStringLiteral("noticeText"));
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label);
    setFixedWidth(kWidth);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    host->installEventFilter(this);
    hide();
}

void NoticeHost::show(const AppNotice& notice)
{
    m_error = notice.error;
    m_label->setText(notice.message);
    QPalette p = m_label->palette();
    const bool dark = isDark(palette());
    // Error text is white on the error colour; otherwise the text takes the opposite shade of the
    // background paintEvent picks for the theme.
    const QColor foreground = m_error ? QColor(Qt::white) : (dark ? QColor(0x1D, 0x1F, 0x24) : QColor(0xF2, 0xF3, 0xF5));
    p.setColor(QPalette::WindowText, foreground);
    m_label->setPalette(p);
    adjustSize();
    place();
    QWidget::show();
    raise();
    // A new notice replaces the text and restarts the timer; errors stay up for kErrorMs, others
    // for kInfoMs.
    m_timer->start(m_error ? kErrorMs : kInfoMs);
}

QString NoticeHost::text() const
{
    return m_label->text();
}

int NoticeHost::durationMs() const
{
    // Reports 0 once the timer has fired and hidden the toast.
    return m_timer->isActive() ? m_timer->interval() : 0;
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeHost::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // The width leaves 24 px on each side of the host, at least 200 and at most kWidth; for a 180
    // px host, max(200, 132) gives 200.
    const int width = std::min(kWidth, std::max(200, host->width() - 48));
    setFixedWidth(width);
    adjustSize();
    // Centred horizontally, with its bottom edge 40 px above the host's bottom.
    move((host->width() - width) / 2, host->height() - height() - 40);
}

void NoticeHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default message background is the inverse surface, as desktop toasts are.
    const QColor background = m_error ? HlColors::error
                                      : (isDark(palette()) ? QColor(0xE4, 0xE5, 0xE8) : QColor(0x31, 0x33, 0x38));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, background);
}

} // namespace hl
