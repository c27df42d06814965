/*
 * Builds the flat map's zoom panel as a vertical column of small auto-raise buttons, with the
 * scale label between zoom in and zoom out, and passes each button's click on as its own signal.
 * The panel never changes the zoom itself: the owner reacts to the signals and pushes the
 * resulting scale back through setScale, which rewrites the label and enables or disables the
 * buttons.
 */
#include "app/ui/geo/peer_map_zoom_controls.h"

#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace hl {

namespace {

// Makes a fixed 28×26 auto-raise button with the given object name and tooltip; with no icon it
// stays blank until the caller sets text, as zoom out does.
QToolButton* iconButton(QWidget* parent, std::optional<Icon> icon, const QString& tip, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (icon)
        button->setIcon(makeIcon(*icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(28, 26);
    return button;
}

} // namespace

PeerMapZoomControls::PeerMapZoomControls(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peerMapZoomControls"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    m_in = iconButton(this, Icon::plus, tr("Zoom in (+ or double-click)"), "zoomIn");
    m_scale = new QLabel(this);
    m_scale->setObjectName(QStringLiteral("zoomScale"));
    m_scale->setAlignment(Qt::AlignCenter);
    // The icon set has no minus sign.
    m_out = iconButton(this, std::nullopt, tr("Zoom out (− or ⌥ double-click)"), "zoomOut");
    m_out->setText(QStringLiteral("−"));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_whole = iconButton(this, Icon::globe, tr("Show whole world (0)"), "wholeWorld");
    // The casts give the initializer list one element type, since the button, label and frame
    // pointers differ.
    for (QWidget* w : {static_cast<QWidget*>(m_in), static_cast<QWidget*>(m_scale), static_cast<QWidget*>(m_out),
                       static_cast<QWidget*>(divider), static_cast<QWidget*>(m_whole)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    connect(m_in, &QToolButton::clicked, this, &PeerMapZoomControls::zoomInClicked);
    connect(m_out, &QToolButton::clicked, this, &PeerMapZoomControls::zoomOutClicked);
    connect(m_whole, &QToolButton::clicked, this, &PeerMapZoomControls::wholeWorldClicked);
    // Starting at 1.0 shows "1.0×" and disables zoom out and whole world before any scale arrives;
    // adjustSize then fits the panel to that content.
    setScale(1.0);
    adjustSize();
}

QString PeerMapZoomControls::scaleText(double scale)
{
    // Below 10 one decimal is kept, above it none: 2.5 gives "2.5×", 12.3 gives "12×", and 9.96
    // still takes one decimal and rounds to "10.0×".
    return tr("%1×").arg(QString::number(scale, 'f', scale < 10.0 ? 1 : 0));
}

void PeerMapZoomControls::setScale(double scale)
{
    m_scale->setText(scaleText(scale));
    // The limits sit a thousandth inside 14 and 1, so 14.0 disables zoom in and a scale like
    // 1.0000001 still counts as fully zoomed out.
    m_in->setEnabled(scale < 13.999);
    m_out->setEnabled(scale > 1.001);
    m_whole->setEnabled(scale > 1.001);
}

QString PeerMapZoomControls::shownScale() const
{
    return m_scale->text();
}

} // namespace hl
